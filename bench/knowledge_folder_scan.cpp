// The scan of a folder dropped onto a project, at the folder cap (3,001 text files: the
// 3,000 taken and one past them) and far past it (100,000 files in one folder).
// Goal: past the cap a folder costs what the cap costs and one listing of its names, so the
// 100,000-file scan stays within a few times the 3,001-file scan, not 33 times.
#include "knowledge/KbFolders.h"

#include "TempDir.h"

#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace {

using namespace corvela;

// One folder of `count` one-line text files, made once per count.
QString folderOf(int count) {
    static std::map<int, std::unique_ptr<pelnor::test::TempDir>> made;
    auto& dir = made[count];
    if (!dir) {
        dir = std::make_unique<pelnor::test::TempDir>();
        const QByteArray stem = QByteArray::fromStdString(dir->path().string()) + "/n";
        for (int i = 0; i < count; ++i) {
            const QByteArray path = stem + QByteArray::number(i).rightJustified(6, '0') + ".txt";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) {
                (void)!::write(fd, "a line\n", 7);
                ::close(fd);
            }
        }
    }
    return QString::fromStdString(dir->path().string());
}

void FolderScan(benchmark::State& state) {
    const QString folder = folderOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const KbFolders::Scan scan = KbFolders::scan(folder);
        if (scan.documents.size() != static_cast<std::size_t>(KbFolders::kMaxDocuments) ||
            !scan.cutShort) {
            state.SkipWithError("the scan did not stop at the cap");
        }
    }
}
BENCHMARK(FolderScan)
    ->Arg(KbFolders::kMaxDocuments + 1)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

} // namespace

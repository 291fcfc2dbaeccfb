// Fuzz target of a project's answers: any bytes are its "transcripts/asked.json". What reads
// is saved and read again: the second reading keeps as many of the newest answers as are
// kept, and saving those changes nothing more.
#include "asking/ProjectAnswer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::ProjectAnswer;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "project answers fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir root;
    static const QString project = QStringLiteral("Alpha");
    check(root.isValid() && QDir(root.path()).mkpath(project + "/transcripts"),
          "no knowledge base folder");
    const auto path = ProjectAnswer::filePath(root.path(), project);
    check(path.has_value(), "no answers file");
    QFile file(*path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the file");
    file.write(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    file.close();

    const std::vector<ProjectAnswer> read = ProjectAnswer::loadAll(root.path(), project);
    if (read.empty()) {
        return 0;
    }
    ProjectAnswer::saveAll(root.path(), read, project, {});
    const std::vector<ProjectAnswer> saved = ProjectAnswer::loadAll(root.path(), project);
    check(static_cast<qsizetype>(saved.size()) ==
              std::min(static_cast<qsizetype>(read.size()), ProjectAnswer::kKept),
          "saved answers do not read back");
    ProjectAnswer::saveAll(root.path(), saved, project, {});
    check(ProjectAnswer::loadAll(root.path(), project) == saved,
          "answers change when they are saved again");
    return 0;
}

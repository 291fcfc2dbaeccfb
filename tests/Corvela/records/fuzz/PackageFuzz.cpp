// Fuzz target of a received meeting package: any bytes are a ".corvela" file that another
// person sent. The package is read whole, its companions (the recording among them) taken out
// through the archive reader's streamed extraction, and every entry extracted once more on its
// own. What is taken out must stay inside the caller's folder.
#include "records/MeetingPackage.h"
#include "records/ZipFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::MeetingPackage;
using corvela::ZipFile;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "package fuzz: %s\n", what);
        std::abort();
    }
}

// A small input cannot claim more: the readers must refuse larger entries before inflating.
constexpr qint64 kMaxExtract = qint64(1) << 24;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QTemporaryDir folder;
    check(folder.isValid(), "no temporary folder");
    const QString path = folder.filePath(QStringLiteral("received.corvela"));
    QFile file(path);
    check(file.open(QIODevice::WriteOnly), "cannot write the package");
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    const QString out = folder.filePath(QStringLiteral("out"));
    check(QDir().mkpath(out), "cannot make the folder");

    if (const auto unpacked =
            MeetingPackage::unpack(path, MeetingPackage::companionSuffixes(), out)) {
        for (const auto& [ending, taken] : unpacked->companions) {
            const QString canonical = QFileInfo(taken).canonicalFilePath();
            check(canonical.startsWith(QFileInfo(out).canonicalFilePath() + u'/'),
                  "a companion outside the caller's folder");
        }
    }

    const QByteArray archive(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto entries = ZipFile::entries(archive);
    if (!entries) {
        return 0;
    }
    check(file.open(QIODevice::ReadOnly), "cannot read the package");
    for (const ZipFile::Entry& entry : *entries) {
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        if (ZipFile::extract(entry, file, sink, kMaxExtract)) {
            check(sink.size() == entry.size, "an extracted entry of another size");
        }
        check(sink.size() <= std::max<qint64>(entry.size, 0), "more written than the entry's size");
    }
    return 0;
}

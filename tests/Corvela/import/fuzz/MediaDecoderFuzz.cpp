// Fuzz target of the media decoder: any bytes are a file the user imports, probed, opened and
// decoded to the end. The blocks must follow one another on the file's timeline.
#include "import/MediaDecoder.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using corvela::MediaDecoder;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "media decoder fuzz: %s\n", what);
        std::abort();
    }
}

// Half-second blocks: ten minutes of audio is more than a small input should ever claim.
constexpr int kMaxBlocks = 1200;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    check(folder.isValid(), "no temporary folder");
    const QString path = folder.filePath(QStringLiteral("import.media"));
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the file");
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    if (const auto info = MediaDecoder::probe(path)) {
        check(std::isfinite(info->duration) && info->duration >= 0, "a bad duration");
    }
    auto decoder = MediaDecoder::open(path);
    if (!decoder) {
        return 0;
    }
    double end = 0;
    for (int i = 0; i < kMaxBlocks; ++i) {
        const auto block = (*decoder)->readChunk();
        if (!block || !*block) {
            break;
        }
        const auto& [buffer, start] = **block;
        check(buffer != nullptr, "a block without samples");
        check(std::isfinite(start) && start >= end - 1.0 / MediaDecoder::kSampleRate,
              "a block before the previous one");
        end = start + static_cast<double>(buffer->frames()) / MediaDecoder::kSampleRate;
    }
    return 0;
}

// Fuzz target of the audio file reader: any bytes are the recording inside a package someone
// sent, read to its end block by block. A file the reader opens hands out blocks in its
// processing format, never more frames than asked for.
#include "hub/audio/AudioFileReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using pelnor::speech::AudioFileReader;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "audio file fuzz: %s\n", what);
        std::abort();
    }
}

// Blocks of 4096 frames: ten minutes at 48 kHz is more than a small input should claim.
constexpr int kMaxBlocks = 7200;
constexpr std::int64_t kBlockFrames = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("fuzz-audio-file-" + std::to_string(::getpid()) + ".m4a");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        AudioFileReader reader(path);
        const auto format = reader.processingFormat();
        check(format.channels > 0 && format.sampleRate > 0, "a format without audio");
        for (int i = 0; i < kMaxBlocks; ++i) {
            const auto block = reader.read(kBlockFrames);
            check(block.frameLength >= 0 && block.frameLength <= kBlockFrames,
                  "a block of more frames than asked for");
            if (block.frameLength == 0) {
                break;
            }
        }
    } catch (const AudioFileReader::Error&) {
        // Refused, as a damaged file should be.
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return 0;
}

/*
 * Makes a sample source over a memory-mapped file. A WAV file that already holds 16-bit mono PCM
 * at the target rate is mapped where it lies; other input is decoded and converted into a
 * temporary file of float32 samples, which is then mapped. Failures inside the try block leave as
 * AudioSourceError, after the temporary file has been removed. On success its path goes to the
 * returned source together with the mapping.
 */
#include "hub/audio/AudioSourceFactory.h"

#include "hub/audio/AudioConverter.h"
#include "hub/audio/AudioSourceError.h"
#include "hub/common/SpeechError.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <format>
#include <random>

namespace pelnor::speech {

namespace fs = std::filesystem;

namespace {

// Built from single bytes, so neither the alignment of p nor the byte order of the machine
// matters. The casts keep the shift by 24 out of signed int.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Where the samples of a 16-bit mono WAV file at `rate` begin and how many there are; none
// for any other layout.
std::optional<std::pair<std::size_t, std::int64_t>> pcm16Layout(const unsigned char* bytes,
                                                                std::size_t length, int rate) {
    // The length test comes first, so a file too short for the RIFF header and one chunk header is
    // turned down before its bytes are touched.
    if (length < 20 || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    std::size_t at = 12;
    bool formatOk = false;
    while (at + 8 <= length) {
        const unsigned char* id = bytes + at;
        // Held in 64 bits so that adding a chunk size near 4 GiB to an offset cannot wrap.
        std::uint64_t size = le32(bytes + at + 4);
        std::size_t body = at + 8;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (body + 16 > length) {
                return std::nullopt;
            }
            std::uint16_t format = le16(bytes + body);
            std::uint16_t channels = le16(bytes + body + 2);
            std::uint32_t sampleRate = le32(bytes + body + 4);
            std::uint16_t bits = le16(bytes + body + 14);
            // The extensible WAV layout carries its real format code in the first two bytes of the
            // subformat field, 24 bytes into the chunk.
            if (format == 0xFFFE && size >= 40 && body + 26 <= length) {
                format = le16(bytes + body + 24);
            }
            formatOk = format == 1 && channels == 1 &&
                       sampleRate == static_cast<std::uint32_t>(rate) && bits == 16;
        } else if (std::memcmp(id, "data", 4) == 0) {
            // The format chunk must come before the data chunk; without it the samples cannot be
            // interpreted.
            if (!formatOk) {
                return std::nullopt;
            }
            // The size in the header may exceed what the file holds, so the smaller one counts,
            // and an odd last byte is dropped: 20001 bytes present give 10000 samples.
            std::uint64_t available = length - body;
            return std::make_pair(body, static_cast<std::int64_t>(std::min(available, size) / 2));
        }
        // RIFF chunks are padded to even length: a size of 3 moves on by 4. Offsets therefore stay
        // even, which keeps the 16-bit samples aligned.
        std::uint64_t next = body + size + (size % 2);
        if (next > length) {
            return std::nullopt;
        }
        at = static_cast<std::size_t>(next);
    }
    return std::nullopt;
}

std::string uuid() {
    std::random_device random;
    std::uniform_int_distribution<int> byte(0, 255);
    unsigned char b[16];
    for (auto& x : b) {
        x = static_cast<unsigned char>(byte(random));
    }
    // Sets the version 4 and variant bits of a random UUID: 0xAB becomes 0x4B here, and 0xFF
    // becomes 0xBF in the next line.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    return std::format("{:02X}{:02X}{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-"
                       "{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}",
                       b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                       b[12], b[13], b[14], b[15]);
}

std::string doubleText(double value) {
    std::string text = std::format("{}", value);
    // A whole number prints without a point, so 16000 becomes 16000.0. The n in the set leaves nan
    // and inf alone, and the e leaves exponents alone.
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// Changes ASCII letters only, independent of the locale, which is enough to match .WAV with .wav.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

AudioSourceFactory::Made
AudioSourceFactory::makeDiskBackedSource(const fs::path& file, int targetSampleRate,
                                         ResamplerQuality resamplerQuality) const {
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Set only while there may be a temporary file to remove; both handlers at the end go by it.
    std::optional<fs::path> temporary;
    try {
        // A WAV file of another layout falls through to the conversion, but an exception while
        // mapping it ends the call.
        if (lower(file.extension().string()) == ".wav") {
            std::size_t length = 0;
            auto mapped = DiskBackedAudioSampleSource::mapFile(file, length);
            if (auto layout = pcm16Layout(static_cast<const unsigned char*>(mapped.get()), length,
                                          targetSampleRate)) {
                logger.debug("Mapped PCM wav in place: " + std::to_string(layout->second) +
                             " samples");
                return {DiskBackedAudioSampleSource(
                            mapped,
                            {DiskBackedAudioSampleSource::Encoding::Kind::pcm16, layout->first},
                            std::nullopt, layout->second),
                        elapsed()};
            }
        }
        // Opened before the temporary file is created, so input that cannot be read leaves nothing
        // on disk.
        AudioFileReader reader(file);
        temporary = fs::temp_directory_path() / ("sonvera-streaming-" + uuid() + ".raw");
        // O_EXCL and O_NOFOLLOW refuse a name that already exists, links included, and mode 0600
        // keeps the audio readable by its owner only.
        int fd =
            ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Nothing was created here, so the path is cleared to keep the handler from deleting a
            // file that belongs to someone else.
            auto failed = *temporary;
            temporary.reset();
            throw AudioSourceError::processingFailed("Failed to create temporary audio buffer at " +
                                                     failed.string());
        }
        const AudioFormat& source = reader.processingFormat();
        logger.debug("Streaming conversion " + doubleText(source.sampleRate) + "Hz×" +
                     std::to_string(source.channels) + "ch → " +
                     doubleText(static_cast<double>(targetSampleRate)) + "Hz×1ch");
        std::int64_t counter = 0;
        // The outer handlers know only the path, so the descriptor has to be closed here before
        // the exception travels on.
        try {
            AudioConverter(static_cast<double>(targetSampleRate), resamplerQuality, false)
                .convertFile(reader, fd, counter);
        } catch (...) {
            ::close(fd);
            logger.error("Streaming conversion failed before file mapping: " +
                         localizedDescription(std::current_exception()));
            throw;
        }
        // Closing can report a write error that was held back until now, so it is checked before
        // the file is mapped.
        if (::close(fd) != 0) {
            throw fs::filesystem_error("cannot write", *temporary,
                                       std::error_code(errno, std::generic_category()));
        }
        // The size is only logged; failing to get it does not stop the call.
        std::error_code sizeError;
        auto bytes = fs::file_size(*temporary, sizeError);
        if (!sizeError) {
            logger.debug("Streaming audio temp file size=" + std::to_string(bytes) + " bytes");
        }
        logger.debug("Streaming audio total samples=" + std::to_string(counter));
        std::size_t length = 0;
        auto mapped = DiskBackedAudioSampleSource::mapFile(*temporary, length);
        // Four bytes per float32 sample: 64000 bytes are 16000 samples. If the converter's counter
        // differs, the mapped count is used, since it matches the bytes that are there.
        auto sampleCount = static_cast<std::int64_t>(length / 4);
        if (sampleCount != counter) {
            logger.warning("Mapped sample count mismatch (reported=" + std::to_string(sampleCount) +
                           ", tracked=" + std::to_string(counter) + "); continuing");
        }
        return {DiskBackedAudioSampleSource(
                    mapped, {DiskBackedAudioSampleSource::Encoding::Kind::float32, 0}, temporary,
                    sampleCount),
                elapsed()};
    } catch (const AudioSourceError&) {
        // Already in its final form, so it is passed on as it is; wrapping it again would repeat
        // the prefix.
        if (temporary) {
            std::error_code ignored;
            fs::remove(*temporary, ignored);
        }
        throw;
    } catch (...) {
        // The error_code overload keeps a failed removal from throwing and hiding the failure that
        // led here.
        if (temporary) {
            std::error_code ignored;
            fs::remove(*temporary, ignored);
        }
        std::string description = "Streaming audio source creation failed: " +
                                  localizedDescription(std::current_exception());
        logger.error(description);
        throw AudioSourceError::processingFailed(description);
    }
}

} // namespace pelnor::speech

#pragma once

#include "hub/audio/AudioSampleSource.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace pelnor::speech {

// A sample source over a file mapped into memory: a 16-bit PCM WAV file used where it lies,
// or a temporary file of raw float32 samples. Copies share the mapping, which is released
// with the last of them. Whoever holds the source removes its temporary file when done.
class DiskBackedAudioSampleSource : public AudioSampleSource {
public:
    // How the mapped bytes hold the samples.
    struct Encoding {
        enum class Kind { pcm16, float32 } kind;
        std::size_t dataOffset = 0; // where pcm16 samples begin
    };

    // Maps `file` read-only; throws std::filesystem::filesystem_error.
    static std::shared_ptr<const void> mapFile(const std::filesystem::path& file,
                                               std::size_t& length);

    DiskBackedAudioSampleSource(std::shared_ptr<const void> mappedData, Encoding encoding,
                                std::optional<std::filesystem::path> temporaryFile,
                                std::int64_t sampleCount);

    std::int64_t sampleCount() const override { return sampleCount_; }
    std::int64_t copySamples(float* destination, std::int64_t offset,
                             std::int64_t count) const override;

    const Encoding& encoding() const { return encoding_; }
    const std::optional<std::filesystem::path>& temporaryFile() const { return temporaryFile_; }
    // Deletes the temporary file when there is one; the file system's error is thrown.
    void removeTemporaryFile() const;

private:
    std::shared_ptr<const void> mappedData_;
    Encoding encoding_;
    std::optional<std::filesystem::path> temporaryFile_;
    std::int64_t sampleCount_;
};

} // namespace pelnor::speech

#pragma once

#include "hub/audio/AudioFormat.h"
#include "hub/audio/PcmBuffer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace pelnor::speech {

// An audio file (any format FFmpeg reads, audio of video files included) read as
// non-interleaved float32 blocks at the file's own rate and channel count: the processing
// format. Not safe for concurrent use.
class AudioFileReader {
public:
    // A file that cannot be opened or holds no audio; what() says why.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Throws Error.
    explicit AudioFileReader(const std::filesystem::path& file);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const AudioFormat& processingFormat() const { return format_; }
    // The frames the container announces; -1 when it announces none.
    std::int64_t length() const { return length_; }
    // Frames handed out so far.
    std::int64_t framePosition() const { return position_; }

    // Up to `frames` frames; fewer (or none) at the end. Throws Error when reading or decoding
    // fails.
    PcmBuffer read(std::int64_t frames);

private:
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
    AudioFormat format_;
    std::int64_t length_ = -1;
    std::int64_t position_ = 0;
};

} // namespace pelnor::speech

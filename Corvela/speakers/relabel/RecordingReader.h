#pragma once

#include <QString>

#include <expected>
#include <optional>
#include <vector>

namespace corvela {

// A saved recording decoded to 16 kHz mono 32-bit float samples chunk by chunk, as the
// offline labelling reads it. Used by one labelling run on one thread.
class RecordingReader {
public:
    virtual ~RecordingReader() = default;

    // The recording's length in seconds, or nullopt when it cannot be probed.
    [[nodiscard]] virtual std::optional<double> probeDuration() = 0;
    // Opens the recording; fails with the decoder's message.
    [[nodiscard]] virtual std::expected<void, QString> open() = 0;
    // The next chunk, nullopt at the end; fails when decoding cannot go on.
    [[nodiscard]] virtual std::expected<std::optional<std::vector<float>>, QString> readChunk() = 0;
    // Seconds of audio delivered so far.
    virtual double position() const = 0;
    // Stops reading; called once the labelling is done with the reader.
    virtual void cancelReading() = 0;
};

} // namespace corvela

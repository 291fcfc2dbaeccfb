#pragma once

#include "runtime/JobThread.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvela {

// Encodes a raw recording (signed 16-bit little-endian 16 kHz mono samples) to m4a (AAC,
// 32 kbit/s) while the file is still being written, so that the end of a long meeting only
// has its last seconds left to encode. The result is byte for byte what encode() makes of the
// finished raw file: the same frames go to the encoder in the same order.
//
// Until finish() the encoding goes to "<target>.part" beside the target; the raw file is
// never touched, so it stays the copy that survives a crash. A cut before audio already
// encoded starts the encoding over from the beginning of the file (in the background, like
// the rest).
//
// The owner (the session recorder's queue) calls grow() and cut() in the order it writes and
// truncates the raw file; the work runs on a background thread of its own, a few seconds of
// audio at a time. finish() and flush() block and may be called from any other thread.
// Dropping the encoder without finish() abandons it and removes the part file.
class RecordingEncoder {
public:
    RecordingEncoder(std::filesystem::path pcm, std::filesystem::path target);
    ~RecordingEncoder();
    RecordingEncoder(const RecordingEncoder&) = delete;
    RecordingEncoder& operator=(const RecordingEncoder&) = delete;

    // The raw file holds `samples` samples, all of them written.
    void grow(std::int64_t samples);
    // The raw file was cut back to `samples` samples.
    void cut(std::int64_t samples);

    // Waits until every sample grown so far has been read and encoded (or the encoding
    // failed).
    void flush();

    // Encodes what is left, completes the file and renames it to the target; the error's
    // text when any step of the encoding failed (the part file is then removed).
    [[nodiscard]] std::expected<void, std::string> finish();

    // Encodes the whole raw file `pcm` to the m4a file `m4a` at once.
    [[nodiscard]] static std::expected<void, std::string> encode(const std::filesystem::path& pcm,
                                                                 const std::filesystem::path& m4a);

private:
    struct Stream;

    [[nodiscard]] std::filesystem::path partFile() const;
    // Opens a fresh encoding of the part file; false after recording why in failed_.
    bool restart();
    // Reads and encodes up to `maxSamples` of the samples grown but not read; false when the
    // file gave fewer than that (it is being cut) or the encoding failed.
    bool pump(std::int64_t maxSamples);
    void schedule();
    void fail(std::string error);

    std::filesystem::path pcm_;
    std::filesystem::path target_;

    // Touched only on thread_.
    int handle_ = -1;
    std::unique_ptr<Stream> stream_;
    std::int64_t limit_ = 0;
    std::int64_t sent_ = 0;
    std::vector<float> waiting_;
    std::vector<char> bytes_;
    std::optional<std::string> failed_;
    bool scheduled_ = false;

    // Last, so that it stops before the members its jobs use go.
    pelnor::JobThread thread_;
};

} // namespace corvela

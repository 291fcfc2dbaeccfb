#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace pelnor {

// The most recent stretch of an audio stream, as 32-bit float samples in a fixed ring, with
// its loudness for the level meters. The application keeps one of 16,000 Hz and 10 s and
// shares it (std::shared_ptr) between the capture thread, which pushes every buffer, and
// the threads that read levels and recent samples.
//
// Every member may be called from any thread. Each one except sample_rate() holds the one
// mutex for its whole run, so a reader never sees half a push. Nothing fails or logs; the
// ring is allocated once, here, and push() allocates nothing. The ring takes memory only as
// it is written.
class AudioBuffer {
public:
    // Holds max(seconds × sampleRate, 1) samples, truncated toward zero; a negative, zero or
    // NaN product gives one sample. sampleRate is only reported back.
    AudioBuffer(std::uint32_t sampleRate, double seconds);
    ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Appends `samples`, the oldest falling out. Of a push longer than the ring only its
    // newest capacity() samples are kept.
    void push(std::span<const float> samples);

    // The newest min(n, held) samples, oldest first.
    [[nodiscard]] std::vector<float> last(std::uint32_t n) const;

    // Exactly max(bars, 1) values in 0.0..1.0, oldest bar first. The bars cover the whole
    // ring in equal spans of floor(capacity / bars) samples (at least 1), unwritten slots
    // counting as silence; a bar is gain × its RMS, at most 1.0 (a NaN value gives 1.0). Bars
    // that start beyond the ring are 0.0, and the newest samples that fill no whole span
    // belong to no bar.
    [[nodiscard]] std::vector<float> levels(std::uint32_t bars, float gain) const;

    // The root mean square of the newest min(n, held) samples; 0.0 when there are none.
    [[nodiscard]] float rms_last(std::uint32_t n) const;

    // Empties the buffer: every slot back to 0.0.
    void clear();

    [[nodiscard]] std::uint32_t sample_rate() const { return sampleRate_; }

    // The number of samples the ring holds when full.
    [[nodiscard]] std::size_t capacity() const { return ring_.size(); }

private:
    // Under mutex_: how many samples have been written and where the oldest one is.
    std::size_t available() const;
    std::size_t origin() const;
    // Sum of squares of the logical samples [begin, end), oldest first, in f32.
    float sum_squares(std::size_t begin, std::size_t end) const;

    const std::uint32_t sampleRate_;
    mutable std::mutex mutex_;
    const std::span<float> ring_;
    std::size_t writePos_ = 0;
    bool filled_ = false;
};

} // namespace pelnor

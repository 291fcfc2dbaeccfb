#pragma once

#include "platform/sound/PcmBuffer.h"
#include "recognition/Transcriber.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace corvela {

// The slot that holds the recognizer now hearing the live audio. While a recognizer is
// loading the box keeps the audio (the newest 90 s, cut at whole buffers) and, when the
// recognizer is installed, hands it over in order before live audio goes through directly,
// so no buffer is lost or reordered at the change-over.
//
// feed() runs on the capture thread; install(), current(), bufferUntilInstalled(),
// clearBuffer() and take() on the main thread. The lock is never held while a recognizer's
// feed() runs.
class TranscriberBox {
public:
    static constexpr std::int64_t kSampleRate = 16'000;

    struct Installed {
        std::shared_ptr<Transcriber> replaced;
        double keptSeconds = 0;
    };

    explicit TranscriberBox(std::int64_t maxBufferedSeconds = 90, bool enabled = true);

    void feed(const std::shared_ptr<const PcmBuffer>& buffer, std::span<const float> samples);
    Installed install(std::shared_ptr<Transcriber> transcriber);
    [[nodiscard]] std::shared_ptr<Transcriber> current() const;
    void bufferUntilInstalled();
    void clearBuffer();
    std::shared_ptr<Transcriber> take();

    void setEnabled(bool enabled);
    [[nodiscard]] std::int64_t bufferedSamples() const;
    [[nodiscard]] std::size_t bufferedCount() const;

private:
    struct Kept {
        std::shared_ptr<const PcmBuffer> buffer;
        std::vector<float> samples;
    };

    mutable std::mutex lock_;
    std::shared_ptr<Transcriber> value_;
    bool buffering_ = false;
    bool replaying_ = false;
    std::deque<Kept> buffered_;
    std::int64_t bufferedSamples_ = 0;
    std::int64_t maxBufferedSeconds_;
    bool enabled_;
};

} // namespace corvela

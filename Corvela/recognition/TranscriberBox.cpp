/*
 * Routes each live buffer, under one lock, to the installed recognizer, to the kept queue or
 * nowhere. bufferUntilInstalled() opens the queue, feed() fills it, and install() drains it into
 * the new recognizer while later buffers join at the back. The lock covers the choice of route and
 * the queue, while recognizers are called outside it through shared pointers of their own.
 */
#include "recognition/TranscriberBox.h"

namespace corvela {

TranscriberBox::TranscriberBox(std::int64_t maxBufferedSeconds, bool enabled)
    : maxBufferedSeconds_(maxBufferedSeconds), enabled_(enabled) {}

void TranscriberBox::feed(const std::shared_ptr<const PcmBuffer>& buffer,
                          std::span<const float> samples) {
    std::shared_ptr<Transcriber> target;
    {
        std::lock_guard guard(lock_);
        if (!enabled_) {
            return;
        }
        // While replaying_ is set, live buffers are queued even though value_ is filled; going
        // direct would let them overtake older audio.
        if (value_ && !replaying_) {
            target = value_;
        } else if (buffering_) {
            // The capture's buffers are immutable once handed out, so keeping the pointer is
            // a copy that the capture cannot change.
            buffered_.push_back({buffer, std::vector<float>(samples.begin(), samples.end())});
            bufferedSamples_ += static_cast<std::int64_t>(samples.size());
            const std::int64_t cap = maxBufferedSeconds_ * kSampleRate;
            // With 90 s the cap is 90 × 16,000 = 1,440,000 samples, so 900 buffers of 1,600 fit
            // and the next one evicts the oldest. A single buffer above the cap evicts itself too.
            while (bufferedSamples_ > cap && !buffered_.empty()) {
                bufferedSamples_ -= static_cast<std::int64_t>(buffered_.front().samples.size());
                buffered_.pop_front();
            }
            return;
        } else {
            return;
        }
    }
    target->feed(buffer, samples);
}

TranscriberBox::Installed TranscriberBox::install(std::shared_ptr<Transcriber> transcriber) {
    Installed result;
    std::int64_t kept = 0;
    {
        std::lock_guard guard(lock_);
        result.replaced = std::exchange(value_, transcriber);
        // Counts what was queued at the change-over, not what arrives during the replay: 24,000
        // samples give 1.5 s.
        kept = bufferedSamples_;
        buffering_ = true;
        replaying_ = true;
    }
    std::unique_lock guard(lock_);
    while (!buffered_.empty()) {
        Kept entry = std::move(buffered_.front());
        buffered_.pop_front();
        bufferedSamples_ -= static_cast<std::int64_t>(entry.samples.size());
        guard.unlock();
        transcriber->feed(entry.buffer, entry.samples);
        guard.lock();
    }
    // Cleared under the same lock that found the queue empty, so no buffer can slip in behind the
    // replay and stay there.
    buffering_ = false;
    replaying_ = false;
    guard.unlock();
    result.keptSeconds = static_cast<double>(kept) / static_cast<double>(kSampleRate);
    return result;
}

std::shared_ptr<Transcriber> TranscriberBox::current() const {
    std::lock_guard guard(lock_);
    return value_;
}

void TranscriberBox::bufferUntilInstalled() {
    std::lock_guard guard(lock_);
    // Does nothing while a recognizer is installed, since feed() then reaches it directly.
    if (!value_) {
        buffering_ = true;
    }
}

void TranscriberBox::clearBuffer() {
    std::lock_guard guard(lock_);
    buffering_ = false;
    buffered_.clear();
    bufferedSamples_ = 0;
}

std::shared_ptr<Transcriber> TranscriberBox::take() {
    std::lock_guard guard(lock_);
    return std::exchange(value_, nullptr);
}

void TranscriberBox::setEnabled(bool enabled) {
    std::lock_guard guard(lock_);
    enabled_ = enabled;
}

std::int64_t TranscriberBox::bufferedSamples() const {
    std::lock_guard guard(lock_);
    return bufferedSamples_;
}

std::size_t TranscriberBox::bufferedCount() const {
    std::lock_guard guard(lock_);
    return buffered_.size();
}

} // namespace corvela

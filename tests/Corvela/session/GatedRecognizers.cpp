/*
 * Start and stop wait on promises that the test fulfils, so a test decides when a recognizer
 * becomes ready or ends. The event stream finishes only once stop() is past its gate.
 */
#include "GatedRecognizers.h"

#include "async/CoreAwait.h"

namespace corvela::test {

QCoro::Task<std::expected<void, TranscriberError>> GatedTranscriber::start(QString language,
                                                                           QStringList hints) {
    this->language = language;
    this->hints = hints;
    const auto error = co_await awaitCore(opened_.future());
    // The awaited value is an optional around the promised one; if either is empty, the start
    // succeeds.
    if (error && *error) {
        co_return std::unexpected(TranscriberError::engine(**error));
    }
    started = true;
    co_return std::expected<void, TranscriberError>();
}

void GatedTranscriber::feed(const std::shared_ptr<const PcmBuffer>&,
                            std::span<const float> samples) {
    fedSamples += samples.size();
}

QCoro::Task<> GatedTranscriber::stop() {
    if (stopHeld_) {
        co_await awaitCore(stopDone_.future());
    }
    stopped = true;
    stream_->finish();
}

void GatedTranscriber::open(std::optional<QString> error) {
    wasOpened_ = true;
    opened_.set(std::move(error));
}

void GatedTranscriber::releaseStop() {
    wasFinished_ = true;
    stopDone_.set({});
}

void GatedTranscriber::release() {
    // The flags let release() follow an earlier open() or releaseStop() without setting a promise
    // again.
    if (!wasOpened_) {
        open();
    }
    if (!wasFinished_) {
        releaseStop();
    }
}

} // namespace corvela::test

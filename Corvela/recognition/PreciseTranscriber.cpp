/*
 * Runs a local recognizer through LocalAsrPort and republishes its events on a transcript stream.
 * start() polls the port itself until the model is ready, then hands polling over to pollLoop(),
 * which calls State::drain() at a fixed interval. stop() ends that loop, stops the worker, drains
 * what is left and finishes the stream. The port, the stream and the last speed figure live in a
 * shared State, so the loop needs no pointer to the transcriber.
 */
#include "recognition/PreciseTranscriber.h"

#include "async/CoreAwait.h"
#include "recognition/CoreLocalAsr.h"
#include "runtime/Runtime.h"

namespace corvela {
namespace {

const QString kLoading = QStringLiteral("[精细识别/Precise ASR] 正在加载模型… / loading model");
const QString kReady = QStringLiteral("[精细识别/Precise ASR] ready");
const QString kTag = QStringLiteral("[精细识别/Precise ASR] ");

} // namespace

PreciseTranscriber::PreciseTranscriber(pelnor::LocalAsrConfig config)
    : PreciseTranscriber(
          std::make_shared<CoreLocalAsr>(std::make_unique<pelnor::LocalAsr>(std::move(config))),
          pelnor::system_clock()) {}

PreciseTranscriber::PreciseTranscriber(std::shared_ptr<LocalAsrPort> asr,
                                       std::shared_ptr<pelnor::Clock> clock,
                                       std::chrono::milliseconds loadTimeout)
    : state_(std::make_shared<State>()), clock_(std::move(clock)), loadTimeout_(loadTimeout) {
    state_->asr = std::move(asr);
}

// Only raises the flag and does not wait: the loop owns its token and clock and holds State
// weakly, so it can outlive this object.
PreciseTranscriber::~PreciseTranscriber() {
    if (pollCancelled_) {
        pollCancelled_->cancel();
    }
}

std::shared_ptr<TranscriptEventStream> PreciseTranscriber::events() const {
    return state_->stream;
}

QCoro::Task<std::expected<void, TranscriberError>> PreciseTranscriber::start(QString, QStringList) {
    if (auto started = state_->asr->start(); !started) {
        co_return std::unexpected(TranscriberError::fromCore(started.error()));
    }
    state_->stream->yield(TranscriptEvent::Status{kLoading});
    const auto deadline = clock_->wall() + loadTimeout_;
    for (;;) {
        bool ready = false;
        // Readiness is acted on only after the whole batch, so an Error or Closed arriving
        // together with Ready still fails the start.
        for (const pelnor::AsrEvent& event : state_->asr->poll()) {
            if (event.is<pelnor::AsrEvent::Error>()) {
                co_await stopCore();
                co_return std::unexpected(TranscriberError::loadFailed(
                    QString::fromStdString(event.as<pelnor::AsrEvent::Error>().message)));
            }
            if (event.is<pelnor::AsrEvent::Closed>()) {
                co_return std::unexpected(
                    TranscriberError::loadFailed(QStringLiteral("worker exited")));
            }
            ready = ready || event.is<pelnor::AsrEvent::Ready>();
        }
        if (ready) {
            state_->stream->yield(TranscriptEvent::Status{kReady});
            // The token is created only now, so until loading succeeds start() is the sole poller
            // and stop() has no loop to cancel.
            pollCancelled_ = std::make_shared<CancellationToken>();
            (void)pelnor::spawn(pollLoop(state_, pollCancelled_, clock_));
            co_return std::expected<void, TranscriberError>();
        }
        // Tested after the poll, so a Ready found in the last round still counts even if the
        // deadline has passed.
        if (clock_->wall() > deadline) {
            co_await stopCore();
            co_return std::unexpected(
                TranscriberError::loadFailed(QStringLiteral("timed out loading the model")));
        }
        co_await awaitEnd(clock_->sleep(kPollInterval));
    }
}

pelnor::Task<void> PreciseTranscriber::pollLoop(std::weak_ptr<State> weak,
                                                std::shared_ptr<CancellationToken> cancelled,
                                                std::shared_ptr<pelnor::Clock> clock) {
    for (;;) {
        if (cancelled->isCancelled()) {
            co_return;
        }
        // The strong reference lasts only for this if statement. Holding it through the sleep
        // would keep State alive after the transcriber is gone.
        if (const auto state = weak.lock()) {
            state->drain();
        } else {
            co_return;
        }
        (void)co_await clock->sleep(kPollInterval);
    }
}

void PreciseTranscriber::State::drain() {
    // Held across both poll() and the yields; otherwise two drains could each take a batch and
    // interleave them. `mutex` is taken inside it and only briefly, so realTimeFactor() does not
    // wait for a whole drain.
    std::lock_guard order(drainMutex);
    for (const pelnor::AsrEvent& event : asr->poll()) {
        // Kinds without a branch, such as Ready and Closed, are dropped here without a transcript
        // event.
        std::visit(
            [&](const auto& e) {
                using Case = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<Case, pelnor::AsrEvent::Committed>) {
                    // start and end are sample positions at 16000 per second: 0 to 32000 is 2 s,
                    // and with secs = 0.5 the factor is 0.25. Segments of 0.5 s or less leave the
                    // previous value in place, which also rules out dividing by zero.
                    const double seconds = static_cast<double>(e.end - e.start) / 16000.0;
                    if (seconds > 0.5) {
                        std::lock_guard guard(mutex);
                        lastRTF = static_cast<double>(e.secs) / seconds;
                    }
                    stream->yield(TranscriptEvent::FinalRange{QString::fromStdString(e.text),
                                                              static_cast<std::int64_t>(e.start),
                                                              static_cast<std::int64_t>(e.end)});
                } else if constexpr (std::is_same_v<Case, pelnor::AsrEvent::Partial>) {
                    stream->yield(TranscriptEvent::Partial{QString::fromStdString(e.text) + u'…'});
                } else if constexpr (std::is_same_v<Case, pelnor::AsrEvent::Error>) {
                    stream->yield(
                        TranscriptEvent::Status{kTag + QString::fromStdString(e.message)});
                } else if constexpr (std::is_same_v<Case, pelnor::AsrEvent::Loading>) {
                    stream->yield(TranscriptEvent::Status{kLoading});
                } else if constexpr (std::is_same_v<Case, pelnor::AsrEvent::SpeechStarted>) {
                    // Shows a bare ellipsis as the partial line before there is any text.
                    stream->yield(TranscriptEvent::Partial{QStringLiteral("…")});
                }
            },
            event.value);
    }
}

void PreciseTranscriber::feed(const std::shared_ptr<const PcmBuffer>&,
                              std::span<const float> samples) {
    // The span is only a view of the caller's samples, so they are copied into a vector the port
    // can own.
    state_->asr->push(std::vector<float>(samples.begin(), samples.end()));
}

// The order matters: the worker is stopped before the last drain, so events it produced while
// stopping are still delivered, and the stream is finished only after them. Without a running poll
// loop the first step is skipped.
QCoro::Task<> PreciseTranscriber::stop() {
    if (pollCancelled_) {
        pollCancelled_->cancel();
        pollCancelled_.reset();
    }
    co_await stopCore();
    state_->drain();
    state_->stream->finish();
}

// The blocking job captures its own shared pointer, so the port stays alive until stop() returns,
// even if the transcriber is destroyed meanwhile.
QCoro::Task<> PreciseTranscriber::stopCore() {
    // Stopping joins the worker thread, which may be deep in loading a model.
    const auto asr = state_->asr;
    (void)co_await awaitCore(pelnor::spawn_blocking([asr] { asr->stop(); }));
}

QCoro::Task<std::optional<QString>> PreciseTranscriber::transcribe(std::vector<float> samples) {
    const auto asr = state_->asr;
    // The lambda is mutable so that the samples can be moved on into the call instead of being
    // copied.
    const auto result =
        co_await awaitCore(pelnor::spawn_blocking([asr, samples = std::move(samples)]() mutable {
            return asr->transcribeNow(std::move(samples));
        }));
    // A failed call gives nullopt, while a successful one that recognized nothing gives an empty
    // string.
    if (!result) {
        co_return std::nullopt;
    }
    co_return QString::fromStdString(*result).trimmed();
}

// Stays empty until a segment longer than 0.5 s has been committed.
std::optional<double> PreciseTranscriber::realTimeFactor() const {
    std::lock_guard guard(state_->mutex);
    return state_->lastRTF;
}

} // namespace corvela

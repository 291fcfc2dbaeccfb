#pragma once

#include "asr/LocalAsrConfig.h"
#include "async/CancellationToken.h"
#include "recognition/LocalAsrPort.h"
#include "recognition/Transcriber.h"
#include "runtime/Clock.h"
#include "runtime/Task.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace corvela {

// The precise recognizer: a Transcriber over the core's local recognizer. start() waits,
// polling every 100 ms, until the model is loaded (at most 180 s); a polling task on the
// core runtime then turns the core's events into transcript events every 100 ms:
// committed segments become finalRange lines, partial decodes partial lines with "…", errors
// status lines "[精细识别/Precise ASR] …".
//
// start(), stop() and transcribe() are awaited on the main thread; the blocking core calls
// run on the runtime's blocking pool. feed() may be called from any thread. The polling task
// holds the recognizer's state weakly and ends once the recognizer is gone or stopped.
class PreciseTranscriber final : public Transcriber {
public:
    static constexpr std::chrono::seconds kLoadTimeout{180};
    static constexpr std::chrono::milliseconds kPollInterval{100};

    // Builds the core recognizer from `config`; nothing is loaded yet.
    explicit PreciseTranscriber(pelnor::LocalAsrConfig config);
    PreciseTranscriber(std::shared_ptr<LocalAsrPort> asr, std::shared_ptr<pelnor::Clock> clock,
                       std::chrono::milliseconds loadTimeout = kLoadTimeout);
    ~PreciseTranscriber() override;

    std::shared_ptr<TranscriptEventStream> events() const override;
    QCoro::Task<std::expected<void, TranscriberError>> start(QString language,
                                                             QStringList hotwords) override;
    void feed(const std::shared_ptr<const PcmBuffer>& buffer,
              std::span<const float> samples) override;
    QCoro::Task<> stop() override;
    QCoro::Task<std::optional<QString>> transcribe(std::vector<float> samples) override;
    std::optional<double> realTimeFactor() const override;

    // The core recognizer, for the controller's hold flag and recognition context.
    [[nodiscard]] const std::shared_ptr<LocalAsrPort>& asr() const { return state_->asr; }

private:
    struct State {
        std::shared_ptr<LocalAsrPort> asr;
        std::shared_ptr<TranscriptEventStream> stream = std::make_shared<TranscriptEventStream>();
        mutable std::mutex mutex;
        std::optional<double> lastRTF;
        // Keeps the events of the polling task's drain and stop's last drain in order.
        std::mutex drainMutex;
        // Drains one poll of the core into the event stream.
        void drain();
    };

    // Stops the core worker on the runtime's blocking pool and waits for it.
    QCoro::Task<> stopCore();
    static pelnor::Task<void> pollLoop(std::weak_ptr<State> state,
                                       std::shared_ptr<CancellationToken> cancelled,
                                       std::shared_ptr<pelnor::Clock> clock);

    std::shared_ptr<State> state_;
    std::shared_ptr<pelnor::Clock> clock_;
    std::chrono::milliseconds loadTimeout_;
    std::shared_ptr<CancellationToken> pollCancelled_;
};

} // namespace corvela

#pragma once

#include "asr/AsrChannel.h"
#include "asr/AsrCommand.h"
#include "asr/AsrEngine.h"
#include "asr/AsrEventList.h"
#include "asr/AsrSegmenter.h"
#include "asr/LocalAsrConfig.h"
#include "asr/LocalAsrModel.h"
#include "asr/PendingUtterance.h"
#include "runtime/Clock.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>

namespace pelnor {

// The recognizer's worker: it takes the commands of its channel one at a time, segments the
// audio, sends partial results while speech goes on, queues finished utterances and decodes
// them one per turn, except while held; at Stop it decodes everything left and ends. Owns the
// model, the segmenter and the queue; shares only the event list and the flags with the
// object. Lives on the thread "pelnor-asr".
class AsrWorker {
public:
    static constexpr std::chrono::milliseconds kCommandWait{500};
    static constexpr std::uint64_t kLeastPartialSamples = 16'000;
    static constexpr std::uint64_t kMostPartialSilence = 3200;
    static constexpr float kPartialDecodeFactor = 4.0f;
    static constexpr float kLongestPartialSecs = 8.0f;

    // Flags and list shared with the recognizer object.
    struct Shared {
        std::shared_ptr<AsrEventList> events;
        std::shared_ptr<std::atomic<bool>> ready;
        std::shared_ptr<std::atomic<bool>> held;
        std::shared_ptr<std::atomic<bool>> running;
    };

    AsrWorker(LocalAsrModel model, Shared shared, std::shared_ptr<Clock> clock);

    // The thread body: loads the model (events loading, then ready or error), runs the loop
    // until Stop or until the channel closes, and ends with ready and running cleared and
    // the closed event. The receiver is dropped before closed, so that a later send fails.
    static void run(AsrChannel::Receiver receiver, LocalAsrConfig config, Shared shared,
                    AsrEngineLoader loader, std::shared_ptr<Clock> clock);

    // Takes commands until Stop or until the channel closes (the queue then goes undecoded).
    // Each turn waits at most kCommandWait on the clock for a command, then decodes one queued
    // utterance unless held.
    void loop(AsrChannel::Receiver& receiver);

    // Handles one command; false after Stop.
    bool handle(AsrCommand command);

    // The decoding step of a loop turn: unless held, the oldest queued utterance is committed,
    // or put back when the model asks to try it again later.
    void turn();

    std::size_t queued() const { return queue_.size(); }
    const AsrSegmenter& segmenter() const { return segmenter_; }
    LocalAsrModel& model() { return model_; }

private:
    void samples(std::vector<float> samples);
    void maybe_partial();
    void finished(PendingUtterance utterance);
    void stop();
    void transcribe_now(AsrCommand::TranscribeNow request);
    bool held() const { return shared_.held->load(std::memory_order_acquire); }

    LocalAsrModel model_;
    Shared shared_;
    std::shared_ptr<Clock> clock_;
    AsrSegmenter segmenter_;
    std::deque<PendingUtterance> queue_;
};

} // namespace pelnor

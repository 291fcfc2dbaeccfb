#pragma once

#include "asr/AsrChannel.h"
#include "asr/AsrEngine.h"
#include "asr/AsrEvent.h"
#include "asr/AsrEventList.h"
#include "asr/AsrThread.h"
#include "asr/LocalAsrConfig.h"
#include "runtime/Clock.h"
#include "runtime/CoreError.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelnor {

// The core's speech recognizer for 16 kHz mono audio, on a local audio language model
// (a GGUF model and its multimodal projector). Each start() launches one worker thread,
// "pelnor-asr" (2 MiB stack), that loads the model, cuts the pushed audio into utterances,
// decodes them and reports the results as events that the application drains with poll().
//
// Shared by reference count; every member may be called from any thread, and none is
// awaitable: only stop() and transcribe_now() wait for the worker. Loading and decoding
// failures never fail a call: they arrive as error events. Destroying the object without
// stop() closes the worker's channel: the worker ends after the commands already sent,
// without decoding what it queued, and is not waited for.
class LocalAsr {
public:
    static constexpr std::size_t kWorkerStackBytes = 2 * 1024 * 1024;
    static constexpr std::chrono::seconds kTranscribeWait{60};

    // Stores the configuration; checks nothing and touches no file.
    explicit LocalAsr(LocalAsrConfig config);

    // The same with the engine loader and the clock (for the worker's command wait, the
    // one-shot wait and the timing of decodes) given, as tests do.
    LocalAsr(LocalAsrConfig config, AsrEngineLoader loader, std::shared_ptr<Clock> clock);

    ~LocalAsr();
    LocalAsr(const LocalAsr&) = delete;
    LocalAsr& operator=(const LocalAsr&) = delete;

    // Launches the worker and returns before anything is loaded; the outcome arrives as
    // events (loading, then ready, or error and closed). Succeeds at once without change when
    // a worker runs. Fails with Unavailable "model not found: {path}" or
    // "mmproj not found: {path}" when a file is missing, and with Internal
    // "thread spawn failed: {}".
    [[nodiscard]] CoreResult<void> start();

    // Hands audio to the worker once the model is ready; before that it is discarded and does
    // not count in the worker's sample stream.
    void push(std::vector<float> samples);

    // Ends the utterance in progress.
    void flush();

    // The system message of every later decode; also for a later start.
    void set_context(std::string context);

    // While held, utterances are still collected and queued but not decoded, and partial
    // results stop.
    void set_held(bool held);

    // Sends Stop and, unless called on the worker itself, waits until the worker has decoded
    // the utterance in progress and everything queued (held or not) and has ended. Never
    // fails; returns at once when nothing runs.
    void stop();

    // Recognizes the samples as one utterance through the running worker, in its turn among
    // the other commands, and waits at most 60 s for it. Fails with Unavailable
    // "asr not running", "asr worker gone" or "asr worker timed out", or with Internal
    // carrying the worker's error text ("on hold" while held).
    [[nodiscard]] CoreResult<std::string> transcribe_now(std::vector<float> samples);

    // Every event since the last call, in order of production; never waits.
    std::vector<AsrEvent> poll();

    bool is_ready() const;
    bool is_running() const;

private:
    LocalAsrConfig config_;
    AsrEngineLoader loader_;
    std::shared_ptr<Clock> clock_;

    std::shared_ptr<AsrEventList> events_ = std::make_shared<AsrEventList>();
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> ready_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> held_ = std::make_shared<std::atomic<bool>>(false);

    std::mutex contextMutex_;
    std::string context_;

    // Absent before the first start and after stop.
    std::mutex commandsMutex_;
    std::optional<AsrChannel::Sender> commands_;

    std::mutex workerMutex_;
    std::optional<AsrThread> worker_;
};

} // namespace pelnor

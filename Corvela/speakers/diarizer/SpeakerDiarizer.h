#pragma once

#include "diarization/SpeakerDiarizerModel.h"
#include "hub/models/ModelPlacement.h"
#include "runtime/Clock.h"
#include "runtime/LogSink.h"
#include "speakers/diarizer/SerialScheduler.h"
#include "speakers/diarizer/SpeakerAudioRing.h"
#include "speakers/diarizer/SpeakerDiarizerSegment.h"
#include "speakers/diarizer/SpeakerFrameStore.h"
#include "speakers/diarizer/SpeakerTimelineModel.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvela {

// The live speaker diarizer: it keeps the last 120 s of the session's 16 kHz mono audio,
// hands it in batches of at least 0.5 s to a streaming diarizer model (its backend) on a
// serial queue of its own, keeps the model's finalized frames for the last 180 to 210 s, and
// answers who spoke in a caption line, what audio lies in a range, and where one speaker
// speaks alone. It watches the model's speed: a model slower than real time is moved to the
// CPU when it runs on an accelerator, paused 45 s, then 90 s, and switched off for the session
// the third time.
//
// Positions are 16 kHz samples pushed since creation; they never go back. A speaker number is
// a slot number (slot index + 1) plus slotBase(), which grows by slotCount() at every restart
// of the model within a session, so a new model stream never inherits an old speaker's number.
//
// Ownership: made by create() as a shared object; the owner keeps it. Queued model steps,
// resumes and timers hold it weakly and do nothing once it is gone. The backend is owned by
// the diarizer and replaced only by the move to the CPU.
//
// Threads: push() on the capture thread (never waits for the model); the queries from any
// thread; lineSpeakers() may block up to about a minute (1 s, or 59.8 s when patient), so it
// is never called on the main thread nor on a runtime worker; reset() waits for a running
// model step. The model lock is always taken before the state lock, the backend runs with the
// model lock only, and every callback is invoked with neither lock held. None of the
// operations fail: backend errors are logged, out-of-range queries give empty results.
class SpeakerDiarizer : public std::enable_shared_from_this<SpeakerDiarizer> {
public:
    using Model = pelnor::speech::SpeakerDiarizerModel;
    using Segment = SpeakerDiarizerSegment;
    // Loads a backend for a model where the placement asks; throws the loader's error.
    using BackendLoader = std::function<std::shared_ptr<SpeakerTimelineModel>(
        const Model&, pelnor::speech::ModelPlacement)>;

    struct Stats {
        int lines = 0;      // lineSpeakers calls, whatever their outcome
        int inferences = 0; // model steps that called the backend
        double ms = 0;      // wall time of both, waits included
    };

    // What the diarizer runs on. Each absent service gets the real one: the system clock, a
    // ThreadScheduler "com.ostrel.pelnor.speaker" (user-initiated when belowHardwareLine,
    // utility otherwise), the application log, and makeBackend. Its lines are information.
    struct Environment {
        std::shared_ptr<pelnor::Clock> clock;
        std::shared_ptr<SerialScheduler> queue;
        pelnor::LogSink log;
        BackendLoader loadBackend;
        bool belowHardwareLine = false;
    };

    static constexpr int kSampleRate = 16000;
    static constexpr std::int64_t kBatchSamples = 8000;

    // Never fails; the backend must not be null.
    [[nodiscard]] static std::shared_ptr<SpeakerDiarizer>
    create(std::shared_ptr<SpeakerTimelineModel> backend, std::optional<Model> model,
           Environment environment);
    // With the real services.
    [[nodiscard]] static std::shared_ptr<SpeakerDiarizer>
    create(std::shared_ptr<SpeakerTimelineModel> backend, std::optional<Model> model);

    // Loads the backend of a model: SortformerTimeline with the standard or the efficient
    // settings, or NemotronTimeline over the model folder. The loader's errors pass through.
    [[nodiscard]] static std::shared_ptr<SpeakerTimelineModel>
    makeBackend(const Model& model, pelnor::speech::ModelPlacement placement);
    // Where an owner loads a model: the processor below the precise model's hardware line, an
    // accelerator otherwise (which is the processor where the runtime lists none). The move to
    // the CPU always asks for the processor.
    static pelnor::speech::ModelPlacement loadPlacement(bool belowHardwareLine) {
        return belowHardwareLine ? pelnor::speech::ModelPlacement::processor
                                 : pelnor::speech::ModelPlacement::accelerator;
    }

    // The owner sets these right after create(), before the first push.
    void setPatient(bool patient);
    void setOnProvisional(std::function<void(int speaker, int assumed)> callback);
    void setOnConfirmed(std::function<void(int speaker)> callback);
    void setOnSlotReady(std::function<void(int speaker)> callback);
    void setOnOverloaded(std::function<void(bool offForSession)> callback);
    void setOnResumed(std::function<void()> callback);

    // Takes a copy of the samples; queues a model step when 0.5 s have gathered.
    void push(std::span<const float> samples);
    // The position the next pushed sample will have: the samples pushed since creation.
    [[nodiscard]] std::int64_t cursor() const;
    // The samples pushed that no model step has taken yet: it grows while the pushes outrun
    // the model, so a feeder that is not held by real time (an imported file) can wait on it.
    [[nodiscard]] std::int64_t pendingSamples() const;
    // The position up to which the model's frames of the current stream are final: a line
    // that ends there is answered without waiting.
    [[nodiscard]] std::int64_t finalizedPosition() const;
    // The sample position of a wall-clock time, projected from the last push; never below the
    // oldest readable position.
    [[nodiscard]] std::int64_t samplePosition(std::chrono::system_clock::time_point date) const;
    // The audio of [from, to), clipped to what may be read.
    [[nodiscard]] std::vector<float> ringSamples(std::int64_t from, std::int64_t to) const;
    // Up to `seconds` (whole frames) of the most recent audio in which the speaker is alone,
    // in time order; empty for a speaker of another stream.
    [[nodiscard]] std::vector<float> soloSamples(int speaker, double seconds) const;
    // A new session: a new model stream, slotBase 0, audio before now unreadable.
    void reset();
    // Writes the last up to 120 s as a 16 kHz 16-bit mono WAV file, atomically; logs the
    // outcome, writes nothing when there is no audio.
    void dumpAudio(const std::filesystem::path& file) const;
    // The segments of the line [from, to) in time order, possibly empty; waits a short while
    // for the model to reach the line's end.
    [[nodiscard]] std::vector<Segment> lineSpeakers(std::int64_t from, std::int64_t to);
    // Seconds of line audio given to a speaker of the current stream; 0 for any other number.
    [[nodiscard]] double speechSeconds(int speaker) const;

    // Reads the counters and sets them to zero, in one locked section.
    [[nodiscard]] Stats takeStats();
    [[nodiscard]] std::size_t activeSlotCount() const;
    [[nodiscard]] int slotBase() const;
    [[nodiscard]] std::vector<double> slotSeconds() const;
    [[nodiscard]] bool overloaded() const;
    [[nodiscard]] bool onCPU() const;
    int slotCount() const { return slotCount_; }
    int samplesPerFrame() const { return samplesPerFrame_; }
    double frameSeconds() const { return frameSeconds_; }
    double trailSeconds() const { return trailSeconds_; }
    double enrollSeconds() const { return enrollSeconds_; }
    const std::optional<Model>& model() const { return model_; }

    SpeakerDiarizer(const SpeakerDiarizer&) = delete;
    SpeakerDiarizer& operator=(const SpeakerDiarizer&) = delete;

private:
    using Time = std::chrono::system_clock::time_point;

    SpeakerDiarizer(std::shared_ptr<SpeakerTimelineModel> backend, std::optional<Model> model,
                    Environment environment);

    Time now() const { return clock_->wall(); }
    static double seconds(Time from, Time to);
    void log(std::string_view line) const;
    void schedule(std::function<void(SpeakerDiarizer&)> job);

    void drain();
    // The stall check of push(); called with `lock` held, which it releases.
    void checkStall(std::unique_lock<std::mutex>& lock);
    // The speed accounting of a model step; called with `lock` held, which it releases.
    void accountSpeed(std::unique_lock<std::mutex>& lock, double ms, std::size_t samples);
    // Stops the model (lock held); true when it is off for the rest of the session. A model
    // that already runs on the processor has nowhere to move and is paused.
    bool handleOverload();
    bool canMoveToCPU() const { return !onCPU_ && model_.has_value(); }
    void resume(int serial);
    void loadOnCPU();
    // The old backend stays; later slowness leads to pauses.
    void failCPULoad(const std::string& reason);
    // A new model stream, with the lock held.
    void startStream();

    // The steps of lineSpeakers().
    struct LineFrames;
    struct Announced {
        std::size_t confirmed = 0;
        int slotBase = 0;
    };
    // The finalized frames of the line [from, to), after the wait; none for a stopped model,
    // a line before the current stream, a line the model has not reached (logged) or frames
    // gone during the wait.
    std::optional<LineFrames> lineFrames(std::int64_t from, std::int64_t to, double lineSeconds);
    // Waits on the clock until `need` frames are finalized, the model stops or the line's
    // patience runs out; the frames finalized then.
    std::int64_t waitForFrames(std::int64_t need, bool patient) const;
    // One slot a frame, cleaned up; empty when no slot spoke in the line (logged).
    std::vector<int> lineLabels(const LineFrames& frames, double lineSeconds) const;
    // Counts the segments' speech to their slots, announces the slots that become
    // provisional, confirmed or ready, and calls the callbacks with no lock held.
    Announced announce(const std::vector<Segment>& segments);
    void logShares(const std::vector<int>& labels, std::size_t confirmed, const LineFrames& frames,
                   double lineSeconds) const;

    std::shared_ptr<SpeakerTimelineModel> backend_;
    const std::optional<Model> model_;
    std::shared_ptr<pelnor::Clock> clock_;
    std::shared_ptr<SerialScheduler> queue_;
    pelnor::LogSink log_;
    BackendLoader loadBackend_;

    const double frameSeconds_;
    const double trailSeconds_;
    const int slotCount_;
    const int samplesPerFrame_;

    mutable std::mutex lock_;
    mutable std::mutex modelLock_;

    // Everything below is guarded by lock_.
    bool onCPU_;
    bool patient_ = false;
    SpeakerAudioRing ring_;
    Time lastPushAt_;
    std::vector<float> pending_;
    bool drainScheduled_ = false;
    std::int64_t origin_ = 0;
    SpeakerFrameStore frames_;
    std::set<int> activeSlots_;
    std::vector<double> slotSeconds_;
    Stats stats_;
    const double minSeconds_ = 1.0;
    const float onsetThreshold_ = 0.5F;
    const double minSlotSeconds_ = 2.0;
    const double confirmSeconds_ = 6.0;
    std::set<int> confirmedSlots_;
    std::set<int> announcedSlots_;
    std::function<void(int, int)> onProvisional_;
    std::function<void(int)> onConfirmed_;
    const double enrollSeconds_ = 12.0;
    std::function<void(int)> onSlotReady_;
    std::set<int> readySlots_;
    double speedAudio_ = 0;
    double speedMillis_ = 0;
    const double overloadWindow_ = 8.0;
    std::optional<Time> drainStartedAt_;
    Time startedAt_;
    const double warmup_ = 40.0;
    const double slowRatio_ = 1.0;
    int slowWindows_ = 0;
    int pauses_ = 0;
    int sessionSerial_ = 0;
    int generation_ = 0;
    int slotBase_ = 0;
    bool overloaded_ = false;
    std::function<void(bool)> onOverloaded_;
    std::function<void()> onResumed_;
};

} // namespace corvela

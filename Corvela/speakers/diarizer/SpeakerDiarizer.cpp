/*
 * Feeds live audio to a streaming speaker model and keeps what comes back for later queries.
 * Pushed samples go both to the ring and to a pending list; once that list holds 8000 samples a
 * step is queued, which takes the whole list, runs the model and appends the resulting frames.
 * State and model have separate locks, so pushes and queries go on while the model runs. A
 * generation number, raised whenever a stream starts, lets a step overtaken by a reset drop its
 * batch. Frames map back to audio by position: frame f begins at the stream's origin plus f frame
 * lengths.
 */
#include "speakers/diarizer/SpeakerDiarizer.h"

#include "hub/audio/AudioWAV.h"
#include "settings/AppLog.h"
#include "speakers/diarizer/ThreadScheduler.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <format>

namespace corvela {

std::shared_ptr<SpeakerDiarizer>
SpeakerDiarizer::create(std::shared_ptr<SpeakerTimelineModel> backend, std::optional<Model> model,
                        Environment environment) {
    // make_shared cannot reach the private constructor. The object must live in a shared_ptr,
    // because schedule() builds on weak_from_this() and would otherwise drop every job.
    return std::shared_ptr<SpeakerDiarizer>(
        new SpeakerDiarizer(std::move(backend), std::move(model), std::move(environment)));
}

std::shared_ptr<SpeakerDiarizer>
SpeakerDiarizer::create(std::shared_ptr<SpeakerTimelineModel> backend, std::optional<Model> model) {
    return create(std::move(backend), std::move(model), Environment{});
}

// Members are initialised in the order the header declares them, so backend_ and clock_ are ready
// before the values read from them. The backend parameter is already moved from by then; only the
// member may be used.
SpeakerDiarizer::SpeakerDiarizer(std::shared_ptr<SpeakerTimelineModel> backend,
                                 std::optional<Model> model, Environment environment)
    : backend_(std::move(backend)), model_(std::move(model)),
      clock_(environment.clock ? std::move(environment.clock) : pelnor::system_clock()),
      queue_(environment.queue
                 ? std::move(environment.queue)
                 : std::make_shared<ThreadScheduler>("com.ostrel.pelnor.speaker", "pelnor-speaker",
                                                     environment.belowHardwareLine
                                                         ? ThreadScheduler::Priority::userInitiated
                                                         : ThreadScheduler::Priority::utility)),
      log_(environment.log ? std::move(environment.log) : appLogSink()),
      loadBackend_(environment.loadBackend ? std::move(environment.loadBackend) : makeBackend),
      frameSeconds_(backend_->samplesPerFrame() / 16000.0), trailSeconds_(backend_->trailSeconds()),
      slotCount_(backend_->slotCount()), samplesPerFrame_(backend_->samplesPerFrame()),
      onCPU_(backend_->placement() == pelnor::speech::ModelPlacement::processor),
      lastPushAt_(clock_->wall()), frames_(slotCount_, samplesPerFrame_),
      slotSeconds_(static_cast<std::size_t>(slotCount_), 0.0), startedAt_(lastPushAt_) {}

double SpeakerDiarizer::seconds(Time from, Time to) {
    return std::chrono::duration<double>(to - from).count();
}

void SpeakerDiarizer::log(std::string_view line) const {
    log_(pelnor::LogLevel::Info, line);
}

// The job holds the diarizer weakly while it waits and strongly while it runs, so a queued step
// does not keep it alive, yet cannot lose it halfway.
void SpeakerDiarizer::schedule(std::function<void(SpeakerDiarizer&)> job) {
    queue_->post([weak = weak_from_this(), job = std::move(job)] {
        if (auto self = weak.lock()) {
            job(*self);
        }
    });
}

// lineFrames() reads the flag once at its start, so a line already waiting keeps its old patience.
void SpeakerDiarizer::setPatient(bool patient) {
    std::lock_guard lock(lock_);
    patient_ = patient;
}

// announce() copies the callback under this lock and calls it after releasing it, so a callback
// replaced in between can still run.
void SpeakerDiarizer::setOnProvisional(std::function<void(int, int)> callback) {
    std::lock_guard lock(lock_);
    onProvisional_ = std::move(callback);
}

void SpeakerDiarizer::setOnConfirmed(std::function<void(int)> callback) {
    std::lock_guard lock(lock_);
    onConfirmed_ = std::move(callback);
}

void SpeakerDiarizer::setOnSlotReady(std::function<void(int)> callback) {
    std::lock_guard lock(lock_);
    onSlotReady_ = std::move(callback);
}

void SpeakerDiarizer::setOnOverloaded(std::function<void(bool)> callback) {
    std::lock_guard lock(lock_);
    onOverloaded_ = std::move(callback);
}

void SpeakerDiarizer::setOnResumed(std::function<void()> callback) {
    std::lock_guard lock(lock_);
    onResumed_ = std::move(callback);
}

void SpeakerDiarizer::push(std::span<const float> samples) {
    std::unique_lock lock(lock_);
    ring_.push(samples);
    lastPushAt_ = now();
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    bool queueStep = false;
    // With pushes of 1600 samples the fifth one queues a step. The flag keeps later pushes from
    // queuing more until that step has taken the list.
    if (static_cast<std::int64_t>(pending_.size()) >= kBatchSamples && !drainScheduled_) {
        drainScheduled_ = true;
        queueStep = true;
    }
    // This releases the lock, so the decision to queue is made above and the queue is entered
    // without it.
    checkStall(lock);
    if (queueStep) {
        schedule([](SpeakerDiarizer& self) { self.drain(); });
    }
}

std::int64_t SpeakerDiarizer::cursor() const {
    std::lock_guard lock(lock_);
    return ring_.cursor();
}

std::int64_t SpeakerDiarizer::pendingSamples() const {
    std::lock_guard lock(lock_);
    return static_cast<std::int64_t>(pending_.size());
}

std::int64_t SpeakerDiarizer::finalizedPosition() const {
    std::lock_guard lock(lock_);
    // With an origin of 160000 and 25 frames of 1280 samples, this gives 192000.
    return origin_ + frames_.finalizedFrames() * samplesPerFrame_;
}

void SpeakerDiarizer::drain() {
    std::unique_lock lock(lock_);
    if (overloaded_) {
        // Audio pushed while the model is stopped never reaches it.
        pending_.clear();
        drainScheduled_ = false;
        return;
    }
    std::vector<float> batch(pending_.begin(), pending_.end());
    pending_.clear();
    // Cleared before the model runs, so pushes during a slow step can queue the next one, which
    // then takes everything gathered by that time.
    drainScheduled_ = false;
    const Time t0 = now();
    // Happens when a new stream cleared the list after this step was queued.
    if (batch.empty()) {
        return;
    }
    drainStartedAt_ = t0;
    const int generation = generation_;
    // The model lock comes before the state lock. Waiting for it with the state lock held could
    // deadlock with reset(), which takes them in that order.
    lock.unlock();

    std::unique_lock model(modelLock_);
    lock.lock();
    const bool stale = generation_ != generation;
    lock.unlock();
    if (stale) {
        // A reset or resume came in between and already cleared drainStartedAt.
        return;
    }
    std::vector<float> values;
    try {
        values = backend_->process(batch);
    } catch (const std::exception& error) {
        log(std::string("[speaker] inference failed: ") + error.what());
    } catch (...) {
        log("[speaker] inference failed: unknown error");
    }
    // Measured from before the wait for the model lock, so that wait counts as model time too.
    const double elapsed = seconds(t0, now());

    lock.lock();
    // Appended before the model lock is released; otherwise a reset() could slip in and the new
    // stream would receive frames of the old one.
    frames_.append(values);
    model.unlock();
    drainStartedAt_.reset();
    stats_.inferences += 1;
    stats_.ms += elapsed * 1000;
    accountSpeed(lock, elapsed * 1000, batch.size());
}

std::int64_t SpeakerDiarizer::samplePosition(Time date) const {
    std::lock_guard lock(lock_);
    // A time 2 s before the last push lies 32000 samples behind the cursor. A time after the last
    // push gives a negative distance and so a position beyond the cursor.
    const auto behind = static_cast<std::int64_t>(seconds(date, lastPushAt_) * kSampleRate);
    return std::max(ring_.cursor() - behind, ring_.base());
}

std::vector<float> SpeakerDiarizer::ringSamples(std::int64_t from, std::int64_t to) const {
    std::lock_guard lock(lock_);
    return ring_.read(from, to);
}

// Copies the state under the lock, then walks the finalized frames backwards from the newest,
// collecting those the speaker dominates, and finally reads their audio in time order.
std::vector<float> SpeakerDiarizer::soloSamples(int speaker, double seconds) const {
    std::int64_t oldest = 0;
    std::int64_t origin = 0;
    std::int64_t finalized = 0;
    std::int64_t base = 0;
    int slotBase = 0;
    std::vector<float> timeline;
    {
        std::lock_guard lock(lock_);
        oldest = ring_.oldest();
        origin = origin_;
        finalized = frames_.finalizedFrames();
        base = frames_.timelineBase();
        slotBase = slotBase_;
        timeline.assign(frames_.values().begin(), frames_.values().end());
    }
    // With a slot base of 4, speaker 6 is slot 1, while speaker 3 of an earlier stream gives -2
    // and is turned away below.
    const int slot = speaker - slotBase - 1;
    if (slot < 0 || slot >= slotCount_) {
        return {};
    }
    if (static_cast<std::int64_t>(timeline.size()) < slotCount_ * (finalized - base)) {
        return {};
    }
    // Whole frames only: 12 s at 1280 samples a frame is 192000 / 1280 = 150 frames.
    const auto wanted = static_cast<std::int64_t>(seconds * kSampleRate) / samplesPerFrame_;
    // Runs of solo frames [start, end), latest first.
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    std::int64_t taken = 0;
    for (auto f = finalized - 1; f >= base && taken < wanted; --f) {
        // Frames only get older from here, so the first whose audio has left the ring ends the
        // search.
        if (origin + f * samplesPerFrame_ < oldest) {
            break;
        }
        const float* frame = timeline.data() + (f - base) * slotCount_;
        const float v = frame[slot];
        // The slot must pass the threshold and strictly beat every other slot; a tie is not solo.
        // Another slot may also be above the threshold, as long as it is lower.
        bool solo = v > onsetThreshold_;
        for (int other = 0; solo && other < slotCount_; ++other) {
            solo = other == slot || v > frame[other];
        }
        if (!solo) {
            continue;
        }
        ++taken;
        // Going backwards, a frame directly before the latest run extends its start: 9, 8, 5
        // becomes [8, 10) and [5, 6).
        if (!runs.empty() && runs.back().first == f + 1) {
            runs.back().first = f;
        } else {
            runs.emplace_back(f, f + 1);
        }
    }
    std::vector<float> out;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        // ringSamples() takes the state lock itself, so it must be called without it. Audio
        // overwritten since the copy is clipped away.
        const auto audio = ringSamples(origin + run->first * samplesPerFrame_,
                                       origin + run->second * samplesPerFrame_);
        out.insert(out.end(), audio.begin(), audio.end());
    }
    return out;
}

// The model lock is kept until the state lock is held, so no step can run between the backend's
// reset and the new generation.
void SpeakerDiarizer::reset() {
    std::unique_lock model(modelLock_);
    backend_->reset();
    std::lock_guard lock(lock_);
    model.unlock();
    ring_.hideBeforeCursor();
    startStream();
    // Set here and not in startStream(), because pauses and the slot base must outlast a model
    // restart within a session.
    pauses_ = 0;
    slotBase_ = 0;
    sessionSerial_ += 1;
}

void SpeakerDiarizer::startStream() {
    // The new stream's frame 0 starts at the next pushed sample. Pending samples lie before it and
    // are dropped, or they would shift every frame.
    origin_ = ring_.cursor();
    pending_.clear();
    drainScheduled_ = false;
    frames_.clear();
    generation_ += 1;
    activeSlots_.clear();
    confirmedSlots_.clear();
    announcedSlots_.clear();
    readySlots_.clear();
    std::fill(slotSeconds_.begin(), slotSeconds_.end(), 0.0);
    overloaded_ = false;
    speedAudio_ = 0;
    speedMillis_ = 0;
    slowWindows_ = 0;
    drainStartedAt_.reset();
    startedAt_ = now();
}

// Only the copy is made under the lock, so slow disk writes do not hold up push().
void SpeakerDiarizer::dumpAudio(const std::filesystem::path& file) const {
    std::vector<float> samples;
    {
        std::lock_guard lock(lock_);
        samples = ring_.read(ring_.oldest(), ring_.cursor());
    }
    if (samples.empty()) {
        return;
    }
    // A sample that is not a number is silence, not a full-scale click.
    std::replace_if(samples.begin(), samples.end(), [](float x) { return std::isnan(x); }, 0.0F);
    const auto bytes = pelnor::speech::AudioWAV::data(samples, kSampleRate, false);
    QSaveFile out(QString::fromStdString(file.string()));
    // QSaveFile replaces the target only on commit(), so a failed open or short write leaves an
    // existing file as it was.
    const bool written =
        out.open(QIODevice::WriteOnly) &&
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
            static_cast<qint64>(bytes.size()) &&
        out.commit();
    if (!written) {
        log("[speaker] audio dump failed: " + out.errorString().toStdString());
        return;
    }
    log(std::format("[speaker] audio of the last {}s written to {}", samples.size() / 16000,
                    file.filename().string()));
}

double SpeakerDiarizer::speechSeconds(int speaker) const {
    std::lock_guard lock(lock_);
    // Slots count from 1 here: with a base of 4, speaker 5 is the first, and speaker 4 gives 0 and
    // no seconds.
    const int k = speaker - slotBase_;
    if (k < 1 || k > slotCount_) {
        return 0;
    }
    return slotSeconds_[static_cast<std::size_t>(k - 1)];
}

SpeakerDiarizer::Stats SpeakerDiarizer::takeStats() {
    std::lock_guard lock(lock_);
    return std::exchange(stats_, Stats{});
}

std::size_t SpeakerDiarizer::activeSlotCount() const {
    std::lock_guard lock(lock_);
    return activeSlots_.size();
}

int SpeakerDiarizer::slotBase() const {
    std::lock_guard lock(lock_);
    return slotBase_;
}

std::vector<double> SpeakerDiarizer::slotSeconds() const {
    std::lock_guard lock(lock_);
    return slotSeconds_;
}

bool SpeakerDiarizer::overloaded() const {
    std::lock_guard lock(lock_);
    return overloaded_;
}

bool SpeakerDiarizer::onCPU() const {
    std::lock_guard lock(lock_);
    return onCPU_;
}

} // namespace corvela

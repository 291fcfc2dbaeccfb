/*
 * Runs the Sortformer model over streamed or complete audio and feeds its speaker probabilities to
 * a timeline. Samples become mel frames in appendLocked() and emitMelFrames(), nextChunkFeatures()
 * cuts those into chunks with context, and runChunk() runs the model and updates state_, which
 * carries the speaker cache and FIFO from chunk to chunk. Models must be set by initialize()
 * before processing, and finalizeSession() closes the input until a reset. lock_ guards the shared
 * members; resampling is done before taking it, and the timeline's own lock is taken after it.
 */
#include "diarization/SortformerDiarizer.h"

#include "diarization/DiarizerMelOptions.h"
#include "diarization/SortformerError.h"
#include "diarization/SortformerFeatureLoader.h"
#include "hub/audio/AudioConverter.h"
#include "hub/audio/MonoResampler.h"
#include "hub/common/CurrentCancellation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace pelnor::speech {

namespace {

DiarizerTimelineConfig withSpeakers(DiarizerTimelineConfig config, int numSpeakers) {
    config.numSpeakers = numSpeakers;
    return config;
}

} // namespace

// The initializers read config_, as the parameter has been moved from, so config_ must be declared
// ahead of the members that use it.
SortformerDiarizer::SortformerDiarizer(SortformerConfig config,
                                       DiarizerTimelineConfig timelineConfig)
    : config_(std::move(config)), logger_("SortformerDiarizerPipeline"), stateUpdater_(config_),
      timeline_(std::make_shared<DiarizerTimeline>(
          withSpeakers(std::move(timelineConfig), config_.numSpeakers))),
      state_(config_), melSpectrogram_(diarizerMelOptions()) {
    resetStreamingBuffers();
}

void SortformerDiarizer::initialize(SortformerModels models) {
    // Runs before anything is replaced, so an exception here leaves the earlier models and state
    // in place.
    models.validateEmbeddedConfig(config_);
    {
        std::scoped_lock guard(lock_);
        models_ = std::move(models);
        state_ = SortformerStreamingState(config_);
        resetState(false);
    }
    logger_.info("Sortformer initialized with pre-loaded models");
}

void SortformerDiarizer::initialize(const std::filesystem::path& mainModelPath,
                                    ModelPlacement placement) {
    logger_.info("Initializing Sortformer diarizer (combined pipeline mode)");
    // Loading happens without lock_, so other calls are not held up by it; the overload called
    // below takes the lock.
    auto models = SortformerModels::load(config_, mainModelPath, placement);
    const double seconds = models.compilationDuration();
    initialize(std::move(models));
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    logger_.info(std::string("Sortformer initialized in ") + text + "s");
}

SortformerStreamingState SortformerDiarizer::state() const {
    std::scoped_lock guard(lock_);
    return state_;
}

bool SortformerDiarizer::isAvailable() const {
    std::scoped_lock guard(lock_);
    return models_.has_value();
}

std::int64_t SortformerDiarizer::numFramesProcessed() const {
    std::scoped_lock guard(lock_);
    return numFramesProcessed_;
}

// Takes no lock, as it reads just config_, which no method here changes. Eight mel frames of 160
// samples at 16 kHz last 0.08 s, which gives about 12.5.
std::optional<double> SortformerDiarizer::modelFrameHz() const {
    // The frame duration in single precision, inverted in double.
    const float seconds = static_cast<float>(config_.subsamplingFactor * config_.melStride) /
                          static_cast<float>(config_.sampleRate);
    return 1.0 / static_cast<double>(seconds);
}

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::timeline() const {
    std::scoped_lock guard(lock_);
    return timeline_;
}

std::vector<float>
SortformerDiarizer::resampleIfNeeded(std::span<const float> samples,
                                     std::optional<double> sourceSampleRate) const {
    if (sourceSampleRate && *sourceSampleRate != static_cast<double>(config_.sampleRate)) {
        MonoResampler resampler(*sourceSampleRate, config_.sampleRate, ResamplerQuality::balanced);
        std::vector<float> out;
        resampler.push(samples.data(), samples.size(), out);
        resampler.flush(out);
        return out;
    }
    return {samples.begin(), samples.end()};
}

void SortformerDiarizer::addAudio(std::span<const float> samples,
                                  std::optional<double> sourceSampleRate) {
    const auto converted = resampleIfNeeded(samples, sourceSampleRate);
    std::scoped_lock guard(lock_);
    appendLocked(converted);
}

// Expects lock_ to be held. Turns the new samples into as many mel frames as they complete.
void SortformerDiarizer::appendLocked(std::span<const float> samples) {
    if (melInputExhausted_) {
        if (!warnedDroppedAudio_) {
            logger_.warning("Audio added after finalizeSession is ignored; call reset() to start a "
                            "new session");
            warnedDroppedAudio_ = true;
        }
        return;
    }
    // A NaN or infinite sample would spread through the mel frames into the speaker cache.
    for (float sample : samples) {
        audioBuffer_.push_back(std::isfinite(sample) ? sample : 0.0F);
    }
    realSamplesReceived_ += static_cast<std::int64_t>(samples.size());
    const std::int64_t half = config_.melWindow / 2;
    // Frame k is centred on sample k * melStride and needs half a window after it. With a window
    // of 400 and a stride of 160, 200 samples complete frame 0 and 360 complete frame 1; frames
    // already emitted are subtracted.
    if (realSamplesReceived_ >= half) {
        const std::int64_t last = (realSamplesReceived_ - half) / config_.melStride;
        const std::int64_t count = last - melFramesEmitted_ + 1;
        if (count > 0) {
            emitMelFrames(static_cast<int>(count));
        }
    }
}

void SortformerDiarizer::emitMelFrames(int count) {
    const auto mel = melSpectrogram_.computeFlat(
        audioBuffer_, lastAudioSample_, AudioMelSpectrogram::PaddingMode::prePadded, count);
    const auto values =
        static_cast<std::size_t>(count) * static_cast<std::size_t>(config_.melFeatures);
    featureBuffer_.insert(featureBuffer_.end(), mel.mel.begin(),
                          mel.mel.begin() +
                              static_cast<std::ptrdiff_t>(std::min(values, mel.mel.size())));
    // The final flush may make frames that reach past the buffer.
    const auto consumed =
        std::min(audioBuffer_.size(),
                 static_cast<std::size_t>(count) * static_cast<std::size_t>(config_.melStride));
    if (consumed > 0) {
        // Saved before the erase: it is the neighbour that pre-emphasis needs for the first sample
        // of the next call.
        lastAudioSample_ = audioBuffer_[consumed - 1];
        audioBuffer_.erase(audioBuffer_.begin(),
                           audioBuffer_.begin() + static_cast<std::ptrdiff_t>(consumed));
    }
    melFramesEmitted_ += count;
}

void SortformerDiarizer::flushMelFrames() {
    // Set ahead of the early return, so that a session without samples is closed too.
    melInputExhausted_ = true;
    const std::int64_t received = realSamplesReceived_;
    if (received == 0) {
        return;
    }
    // With a window of 400 and a stride of 160, 16000 samples make 101 frames in all, of which
    // streaming has emitted 99. A second call finds count at 0 and adds nothing, so
    // finalizeSession() can be repeated after an error.
    const std::int64_t total = (received + 512 - config_.melWindow) / config_.melStride + 1;
    const std::int64_t count = total - melFramesEmitted_;
    if (count <= 0) {
        return;
    }
    // Pad samples that pre-emphasis turns into exact zeros.
    const float alpha = melSpectrogram_.preemph();
    // Each pad sample is alpha times the one before, so x[m] - alpha * x[m-1] is 0. After 0.5 with
    // an alpha of 0.97 come 0.485 and 0.47045.
    float x = audioBuffer_.empty() ? 0.0F : audioBuffer_.back();
    for (int k = 0; k < 256; ++k) {
        x *= alpha;
        audioBuffer_.push_back(x);
    }
    emitMelFrames(static_cast<int>(count));
}

// Cuts the next chunk from featureBuffer_, where startFeat_ is the core's first frame counted from
// the front of the buffer. With final, a core of any length is taken, with whatever right context
// is left.
std::optional<SortformerDiarizer::ChunkFeatures> SortformerDiarizer::nextChunkFeatures(bool final) {
    const int F = config_.melFeatures;
    const int T = static_cast<int>(featureBuffer_.size()) / F;
    const int s = startFeat_;
    const int C = config_.subsamplingFactor * config_.chunkLen;
    const int Lm = config_.subsamplingFactor * config_.chunkLeftContext;
    const int Rm = config_.subsamplingFactor * config_.chunkRightContext;
    const int end = std::min(T, s + C);
    if (s >= end) {
        return std::nullopt;
    }
    // Waits for the full right context. With a positive Rm this also holds back a short core,
    // because end is then T, and T is below T + Rm.
    if (!final && T < end + Rm) {
        return std::nullopt;
    }
    ChunkFeatures chunk;
    chunk.leftOffset = std::min(s, Lm);
    chunk.rightOffset = std::min(T - end, Rm);
    const auto from =
        featureBuffer_.begin() + static_cast<std::ptrdiff_t>(s - chunk.leftOffset) * F;
    const auto to =
        featureBuffer_.begin() + static_cast<std::ptrdiff_t>(end + chunk.rightOffset) * F;
    chunk.features.assign(from, to);
    chunk.length = end + chunk.rightOffset - (s - chunk.leftOffset);
    // Rounded up to whole encoder frames: 50 mel frames with a factor of 8 give 7. processChunks()
    // fills in this many silent frames when the chunk fails.
    chunk.coreFrames = (end - s + config_.subsamplingFactor - 1) / config_.subsamplingFactor;
    startFeat_ = end;
    // Lm frames before the next core stay as its left context, and startFeat_ moves back by the
    // erased count. With end 48 and Lm 8, 40 frames go and startFeat_ becomes 8.
    if (end - Lm > 0) {
        featureBuffer_.erase(featureBuffer_.begin(),
                             featureBuffer_.begin() + static_cast<std::ptrdiff_t>(end - Lm) * F);
        startFeat_ -= end - Lm;
    }
    return chunk;
}

SortformerStateUpdater::StreamingUpdateResult
SortformerDiarizer::runChunk(std::span<const float> features, int length, int leftOffset,
                             int rightOffset) {
    const int D = config_.preEncoderDims;
    const int sub = config_.subsamplingFactor;
    auto output = models_->runMainModel(features, length, state_.spkcache, state_.spkcacheLength,
                                        state_.fifo, state_.fifoLength);
    const auto valid =
        static_cast<std::size_t>(std::max(output.chunkLength, 0)) * static_cast<std::size_t>(D);
    if (output.chunkEmbeddings.size() < valid) {
        throw SortformerError(SortformerError::Kind::insufficientChunkLength,
                              "The model gave " + std::to_string(output.chunkEmbeddings.size()) +
                                  " embedding values for " + std::to_string(output.chunkLength) +
                                  " frames");
    }
    output.chunkEmbeddings.resize(valid);
    // Offsets become encoder frames, the left one rounded to the nearest and the right one up.
    // With a factor of 8, a left offset of 3 gives 0 and 4 gives 1, while a right offset of 1
    // already gives 1.
    const int lc = (leftOffset + sub / 2) / sub;
    const int rc = (rightOffset + sub - 1) / sub;
    return stateUpdater_.streamingUpdate(state_, output.chunkEmbeddings, output.predictions, lc,
                                         rc);
}

SortformerDiarizer::ChunkRun SortformerDiarizer::processChunks(bool final) {
    if (!models_) {
        throw SortformerError(SortformerError::Kind::notInitialized);
    }
    const int S = config_.numSpeakers;
    std::vector<float> confirmed;
    std::int64_t frames = 0;
    std::vector<float> tentative;
    std::exception_ptr error;
    while (auto chunk = nextChunkFeatures(final)) {
        try {
            auto update =
                runChunk(chunk->features, chunk->length, chunk->leftOffset, chunk->rightOffset);
            confirmed.insert(confirmed.end(), update.confirmed.begin(), update.confirmed.end());
            frames += update.confirmedFrameCount();
            // Just the newest chunk's tentative frames are kept, as the next chunk covers the same
            // audio again.
            tentative = std::move(update.tentative);
        } catch (...) {
            // Silent frames in place of the failed core keep later frames in step with the
            // audio; the error goes to the caller once the completed chunks are handed over.
            error = std::current_exception();
            confirmed.insert(
                confirmed.end(),
                static_cast<std::size_t>(chunk->coreFrames) * static_cast<std::size_t>(S), 0.0F);
            frames += chunk->coreFrames;
            tentative.clear();
        }
        diarizerChunkIndex_ += 1;
        if (error) {
            break;
        }
    }
    ChunkRun run{.error = error};
    // Without confirmed frames there is no result, which callers read as nothing new. The result
    // starts at numFramesProcessed_, so callers must advance that counter after this call, not
    // before.
    if (!confirmed.empty()) {
        const auto tentativeFrames = static_cast<std::int64_t>(tentative.size()) / S;
        run.result.emplace(numFramesProcessed_, std::move(confirmed), frames, std::move(tentative),
                           tentativeFrames);
    }
    return run;
}

// Expects lock_ to be held. Hands completed frames to the timeline before rethrowing a chunk's
// error, so that the timeline and numFramesProcessed_ stay in step.
std::optional<DiarizerTimelineUpdate> SortformerDiarizer::processLocked() {
    auto run = processChunks(false);
    std::optional<DiarizerTimelineUpdate> update;
    if (run.result) {
        numFramesProcessed_ += run.result->finalizedFrameCount;
        std::scoped_lock timelineGuard(timeline_->lock());
        update = timeline_->addChunkUnlocked(*run.result);
    }
    if (run.error) {
        std::rethrow_exception(run.error);
    }
    return update;
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::process() {
    std::scoped_lock guard(lock_);
    return processLocked();
}

std::optional<DiarizerTimelineUpdate>
SortformerDiarizer::process(std::span<const float> samples,
                            std::optional<double> sourceSampleRate) {
    const auto converted = resampleIfNeeded(samples, sourceSampleRate);
    std::scoped_lock guard(lock_);
    if (melInputExhausted_) {
        appendLocked(converted); // logs the drop warning once
        return std::nullopt;
    }
    // Appended before processLocked() checks for models, so a call without models throws but its
    // samples stay buffered.
    appendLocked(converted);
    return processLocked();
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::finalizeSession() {
    std::scoped_lock guard(lock_);
    if (!models_) {
        throw SortformerError(SortformerError::Kind::notInitialized);
    }
    // A repeated call does nothing. finalized_ is set at the very end, so a call that threw can be
    // made again and goes on with the remaining chunks.
    if (finalized_) {
        return std::nullopt;
    }
    flushMelFrames();
    const int S = config_.numSpeakers;
    std::vector<float> predictions;
    std::optional<std::vector<float>> lastTentative;
    std::exception_ptr error;
    while (true) {
        auto run = processChunks(true);
        if (run.result) {
            predictions.insert(predictions.end(), run.result->finalizedPredictions.begin(),
                               run.result->finalizedPredictions.end());
            numFramesProcessed_ += run.result->finalizedFrameCount;
            lastTentative = run.result->tentativePredictions;
        }
        if (run.error) {
            error = run.error;
            break;
        }
        if (!run.result) {
            break;
        }
    }
    if (error) {
        // What completed still reaches the timeline; the input stays closed.
        if (!predictions.empty()) {
            (void)timeline_->addPredictions(std::move(predictions), {});
        }
        std::rethrow_exception(error);
    }
    // No more audio will revise the tentative frames, so they are added as final ones. If the
    // flush confirmed nothing, those left in the timeline by earlier process() calls are used.
    const auto tail = lastTentative ? *lastTentative : timeline_->tentativePredictions();
    predictions.insert(predictions.end(), tail.begin(), tail.end());
    numFramesProcessed_ += static_cast<std::int64_t>(tail.size()) / S;
    std::optional<DiarizerTimelineUpdate> update;
    if (!predictions.empty()) {
        update = timeline_->addPredictions(std::move(predictions), {});
    }
    {
        std::scoped_lock timelineGuard(timeline_->lock());
        timeline_->finalizeUnlocked();
    }
    finalized_ = true;
    return update;
}

std::shared_ptr<DiarizerSpeaker> SortformerDiarizer::enrollSpeaker(
    std::span<const float> audio, std::optional<double> sourceSampleRate,
    std::optional<std::string> name, bool overwritingAssignedSpeakerName) {
    // Plays the clip through the streaming path as a session of its own, adds up segment lengths
    // per speaker slot and gives the name to the slot with the most frames. state_ is not reset,
    // so what the clip put into the speaker cache is still there when the next session starts. An
    // empty clip returns null before the timeline is touched.
    const std::string namePart = name ? "named '" + *name + "'" : "(no name)";
    if (audio.empty()) {
        logger_.warning("Failed to enroll speaker " + namePart + " because no speech detected");
        return nullptr;
    }
    const auto clip = resampleIfNeeded(audio, sourceSampleRate);
    std::scoped_lock guard(lock_);
    if (!models_) {
        throw SortformerError(SortformerError::Kind::notInitialized);
    }
    if (timeline_->hasSegments()) {
        logger_.warning(
            "Trying to enroll a speaker while timeline has segments; timeline will be reset");
    }
    // The slots taken before this clip. The clip may bring up further speakers in the timeline,
    // and keepOnly() removes those at the end.
    std::set<int> kept;
    {
        std::scoped_lock timelineGuard(timeline_->lock());
        timeline_->resetUnlocked(true);
    }
    for (const auto& [slot, speaker] : timeline_->speakers()) {
        kept.insert(slot);
    }
    resetStreamingBuffers();
    diarizerChunkIndex_ = 0;
    // Set after resetStreamingBuffers(), which zeroes it. The clip goes straight into the buffer,
    // and flushMelFrames() below makes all its mel frames in one go from this count.
    realSamplesReceived_ = static_cast<std::int64_t>(clip.size());
    for (float sample : clip) {
        audioBuffer_.push_back(std::isfinite(sample) ? sample : 0.0F);
    }
    // Every outcome from here on reopens the input and clears the counters.
    struct Reopen {
        SortformerDiarizer& self;
        // Locals are destroyed in reverse order, so this runs before guard releases lock_, and no
        // other thread sees the clip's leftovers. It also runs when an exception leaves the
        // method.
        ~Reopen() {
            self.resetStreamingBuffers();
            self.diarizerChunkIndex_ = 0;
            self.numFramesProcessed_ = 0;
        }
    } reopen{*this};
    auto keepOnly = [&] {
        timeline_->resetKeepingSpeakersWhere(
            [&](const DiarizerSpeaker& speaker) { return kept.contains(speaker.index()); });
    };

    flushMelFrames();
    std::map<int, std::int64_t> frames;
    std::optional<DiarizerTimelineUpdate> last;
    // Non-final processing waits for a chunk's right context, so a short clip can end without an
    // update, and leftover mel frames are dropped by Reopen. The loop ends at the first call that
    // confirms nothing.
    while (auto update = processLocked()) {
        for (const auto& segment : update->finalizedSegments) {
            frames[segment.speakerIndex] += segment.length();
        }
        last = std::move(update);
    }
    if (!last) {
        const float seconds = static_cast<float>(config_.subsamplingFactor * config_.melStride) /
                              static_cast<float>(config_.sampleRate) *
                              static_cast<float>(config_.chunkLen + config_.chunkRightContext);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(seconds));
        logger_.warning("Failed to enroll speaker " + namePart +
                        ": not enough audio was provided. Please provide at least " + text +
                        " seconds of speech.");
        return nullptr;
    }
    // Tentative segments are counted from the last update alone, since later updates cover the
    // same audio again and earlier ones would be counted twice.
    for (const auto& segment : last->tentativeSegments) {
        frames[segment.speakerIndex] += segment.length();
    }
    // The first of equal counts, the lowest slot, wins.
    std::optional<int> best;
    for (const auto& [slot, count] : frames) {
        if (!best || count > frames[*best]) {
            best = slot;
        }
    }
    auto summary = [&] {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f",
                      static_cast<double>(clip.size()) / config_.sampleRate);
        logger_.info("Enrolled speaker " + namePart + " with " + std::to_string(clip.size()) +
                     " samples (" + seconds +
                     "s), spkcache=" + std::to_string(state_.spkcacheLength) +
                     ", fifo=" + std::to_string(state_.fifoLength));
    };
    if (!best || frames[*best] <= 0) {
        logger_.warning("Failed to enroll speaker " + namePart + " because no speech detected");
        keepOnly();
        summary();
        return nullptr;
    }
    const int slot = *best;
    const auto speakers = timeline_->speakers();
    // A slot whose speaker has no name is taken over without a warning; a named one needs
    // overwritingAssignedSpeakerName.
    if (const auto found = speakers.find(slot); found != speakers.end()) {
        if (const auto oldName = found->second->name()) {
            if (!overwritingAssignedSpeakerName) {
                logger_.warning("Failed to enroll speaker " + namePart +
                                ": diarizer matched existing speaker '" + *oldName + "' at index " +
                                std::to_string(slot) + " and overwritingAssignedSpeakerName=false");
                keepOnly();
                return nullptr;
            }
            logger_.warning("Newly-enrolled speaker " + namePart +
                            " will overwrite the old one named " + *oldName + " at index " +
                            std::to_string(slot));
        }
    }
    auto enrolled = timeline_->upsertSpeaker(name, slot);
    if (enrolled) {
        // Must come before keepOnly(), which would otherwise remove the new speaker.
        kept.insert(slot);
    }
    keepOnly();
    summary();
    return enrolled;
}

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processComplete(
    std::span<const float> samples, std::optional<double> sourceSampleRate,
    std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
    const ProgressCallback& progressCallback) {
    // Runs a whole recording in one call, with chunks from SortformerFeatureLoader instead of the
    // streaming buffers. Unlike in processChunks(), an exception from a chunk leaves at once, with
    // no silent frames filled in.
    auto audio = resampleIfNeeded(samples, sourceSampleRate);
    for (float& sample : audio) {
        sample = std::isfinite(sample) ? sample : 0.0F;
    }
    std::scoped_lock guard(lock_);
    if (!models_) {
        throw SortformerError(SortformerError::Kind::notInitialized);
    }
    // By default speakers are kept when nothing has been streamed since the last reset.
    // enrollSpeaker() leaves both counters at 0, so speakers enrolled just before are kept.
    const bool keeping =
        keepingEnrolledSpeakers.value_or(realSamplesReceived_ == 0 && diarizerChunkIndex_ == 0);
    // resetState() leaves state_ alone, so it is replaced here unless the enrolled voices in its
    // cache are wanted.
    if (!keeping) {
        state_ = SortformerStreamingState(config_);
    }
    resetState(keeping);

    const int sub = config_.subsamplingFactor;
    const auto total = static_cast<std::int64_t>(audio.size());
    SortformerFeatureLoader loader(config_, audio);
    std::vector<float> confirmed;
    std::vector<float> tentative;
    int chunksRun = 0;
    const auto cancellation = currentCancellation();
    while (auto chunk = loader.next()) {
        // Checked ahead of each chunk's model run. The timeline is rebuilt after the loop, so an
        // exception from here leaves it as resetState() made it.
        checkCancellation(*cancellation);
        auto update =
            runChunk(chunk->features, chunk->length, chunk->leftOffset, chunk->rightOffset);
        confirmed.insert(confirmed.end(), update.confirmed.begin(), update.confirmed.end());
        tentative = std::move(update.tentative);
        diarizerChunkIndex_ += 1;
        chunksRun += 1;
        if (progressCallback) {
            // resetState() zeroed diarizerChunkIndex_, so it counts this run's chunks. With 7680
            // samples per chunk and 10000 in all, the first report says 7680 and the second 10000.
            // The callback runs with lock_ held, so a slow one holds up other calls.
            const std::int64_t covered =
                std::min(total, diarizerChunkIndex_ * sub * config_.chunkLen * config_.melStride);
            progressCallback(covered, total, chunksRun);
        }
    }
    numFramesProcessed_ =
        static_cast<std::int64_t>(confirmed.size() + tentative.size()) / config_.numSpeakers;
    if (config_.debugMode) {
        std::printf("[DEBUG] Phase 2 complete: diarizerChunks=%lld, totalProbs=%zu, "
                    "totalFrames=%lld\n",
                    static_cast<long long>(diarizerChunkIndex_),
                    confirmed.size() + tentative.size(),
                    static_cast<long long>(numFramesProcessed_));
        std::fflush(stdout);
    }
    (void)timeline_->rebuild(std::move(confirmed), std::move(tentative), keeping,
                             finalizeOnCompletion);
    return timeline_;
}

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processComplete(
    const std::filesystem::path& audioFile, std::optional<bool> keepingEnrolledSpeakers,
    bool finalizeOnCompletion, const ProgressCallback& progressCallback) {
    const AudioConverter converter(static_cast<double>(config_.sampleRate),
                                   ResamplerQuality::balanced, false);
    const auto samples = converter.resampleAudioFile(audioFile);
    return processComplete(samples, std::nullopt, keepingEnrolledSpeakers, finalizeOnCompletion,
                           progressCallback);
}

// Drops the speakers and the speaker cache but keeps the loaded models, so processing can go on at
// once.
void SortformerDiarizer::reset() {
    {
        std::scoped_lock guard(lock_);
        state_ = SortformerStreamingState(config_);
        resetState(false);
    }
    logger_.debug("Sortformer state reset");
}

// After this, processing throws notInitialized until initialize() is called again.
void SortformerDiarizer::cleanup() {
    {
        std::scoped_lock guard(lock_);
        models_.reset();
        state_.cleanup();
        resetState(false);
    }
    logger_.info("Sortformer resources cleaned up");
}

// Clears the input side alone: state_, the timeline, the chunk and frame counters and finalized_
// are left to the caller, which lets enrollSpeaker() keep the speaker cache.
void SortformerDiarizer::resetStreamingBuffers() {
    featureBuffer_.clear();
    startFeat_ = 0;
    lastAudioSample_ = 0;
    melFramesEmitted_ = 0;
    realSamplesReceived_ = 0;
    melInputExhausted_ = false;
    warnedDroppedAudio_ = false;
    // Half an FFT of zeros centres frame 0 on the first sample. These zeros are not part of
    // realSamplesReceived_.
    audioBuffer_.assign(static_cast<std::size_t>(melSpectrogram_.nFFT() / 2), 0.0F);
}

// Expects lock_ to be held and leaves state_ to the caller.
void SortformerDiarizer::resetState(bool keepingSpeakers) {
    resetStreamingBuffers();
    diarizerChunkIndex_ = 0;
    numFramesProcessed_ = 0;
    finalized_ = false;
    {
        std::scoped_lock timelineGuard(timeline_->lock());
        timeline_->resetUnlocked(keepingSpeakers);
    }
    featureBuffer_.reserve(static_cast<std::size_t>(
        (2 * config_.chunkLen + config_.chunkLeftContext + config_.chunkRightContext) *
        config_.subsamplingFactor * config_.melFeatures));
}

} // namespace pelnor::speech

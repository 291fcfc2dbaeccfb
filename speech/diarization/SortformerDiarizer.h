#pragma once

#include "diarization/Diarizer.h"
#include "diarization/DiarizerTimeline.h"
#include "diarization/SortformerModels.h"
#include "diarization/SortformerStateUpdater.h"
#include "diarization/SortformerStreamingState.h"
#include "hub/audio/AudioMelSpectrogram.h"
#include "hub/common/AppLogger.h"
#include "hub/models/SortformerConfig.h"

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace pelnor::speech {

// The streaming Sortformer diarizer: samples become log-mel frames as soon as each window is
// complete, the frames are cut into chunks with left and right context, each chunk runs
// through the network with the speaker cache and FIFO, and the state update's confirmed and
// tentative probabilities go to the timeline.
//
// Threads: any thread. Every operation holds the diarizer's lock, inference included, so
// intake and processing are serialized; the timeline's lock is taken inside it. Non-finite
// samples are taken as silence (0).
//
// Errors: process() and finalizeSession() throw SortformerError notInitialized without
// models, and the network's, state update's and timeline's errors unchanged. When a chunk
// fails, the chunks that completed before it in the same call, and zero-probability frames in
// place of the failed chunk's core, still reach the timeline before the error is thrown, so
// that later frames keep their place in time.
class SortformerDiarizer : public Diarizer {
public:
    SortformerDiarizer(SortformerConfig config, DiarizerTimelineConfig timelineConfig);

    // Takes models loaded elsewhere; clears the stream, the state and the timeline.
    void initialize(SortformerModels models);
    // Loads a local model file outside the lock where `placement` asks, then as
    // initialize(models). Throws SortformerModels::load's errors.
    void initialize(const std::filesystem::path& mainModelPath,
                    ModelPlacement placement = ModelPlacement::accelerator);

    const SortformerConfig& config() const { return config_; }
    SortformerStreamingState state() const;

    bool isAvailable() const override;
    std::int64_t numFramesProcessed() const override;
    std::optional<int> targetSampleRate() const override { return config_.sampleRate; }
    std::optional<double> modelFrameHz() const override;
    std::optional<int> numSpeakers() const override { return config_.numSpeakers; }
    std::shared_ptr<DiarizerTimeline> timeline() const override;

    // Resamples first when the rate differs from config().sampleRate; a resampling error is
    // thrown before anything is appended.
    void addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) override;
    std::optional<DiarizerTimelineUpdate> process() override;
    std::optional<DiarizerTimelineUpdate> process(std::span<const float> samples,
                                                  std::optional<double> sourceSampleRate) override;
    void reset() override;
    void cleanup() override;
    std::optional<DiarizerTimelineUpdate> finalizeSession() override;

    // Runs a clip of one voice through the stream so that it lands in the speaker cache, and
    // names the slot the network gave it. Nothing (with a warning logged) for an empty or too
    // short clip, a clip without speech, or a slot that already has a name when overwriting
    // is off. Leaves the input open and the counters at 0; the timeline keeps the earlier
    // speakers and the enrolled one, without segments. Throws notInitialized without models,
    // and resampling and network errors.
    std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> audio,
                                                   std::optional<double> sourceSampleRate,
                                                   std::optional<std::string> name,
                                                   bool overwritingAssignedSpeakerName) override;

    // Diarizes a whole recording in one call and rebuilds the timeline from all its
    // predictions. The thread's current cancellation token (currentCancellation()) is
    // checked before each chunk: a cancelled run throws CancellationError and leaves the
    // timeline reset, without the run's predictions. Without keepingEnrolledSpeakers, the enrolled
    // speakers are kept only when nothing was streamed since the last initialization, reset or
    // enrollment. The callback gets the samples covered (never above the total), the total and the
    // chunks run.
    std::shared_ptr<DiarizerTimeline>
    processComplete(std::span<const float> samples, std::optional<double> sourceSampleRate,
                    std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
                    const ProgressCallback& progressCallback) override;
    // The same for an audio file (any format FFmpeg reads, the audio of a video included),
    // converted to mono at config().sampleRate first. Throws AudioFileReader::Error or
    // AudioConverterError for a file that cannot be read, before anything changes.
    std::shared_ptr<DiarizerTimeline>
    processComplete(const std::filesystem::path& audioFile,
                    std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
                    const ProgressCallback& progressCallback) override;

private:
    struct ChunkFeatures {
        std::vector<float> features;
        int length = 0;
        int leftOffset = 0;
        int rightOffset = 0;
        int coreFrames = 0;
    };
    struct ChunkRun {
        std::optional<DiarizerChunkResult> result;
        std::exception_ptr error;
    };

    std::vector<float> resampleIfNeeded(std::span<const float> samples,
                                        std::optional<double> sourceSampleRate) const;
    void appendLocked(std::span<const float> samples);
    void emitMelFrames(int count);
    void flushMelFrames();
    std::optional<ChunkFeatures> nextChunkFeatures(bool final);
    // One chunk through the model and the cache update; throws on a model failure or a short
    // output.
    SortformerStateUpdater::StreamingUpdateResult
    runChunk(std::span<const float> features, int length, int leftOffset, int rightOffset);
    ChunkRun processChunks(bool final);
    std::optional<DiarizerTimelineUpdate> processLocked();
    void resetStreamingBuffers();
    void resetState(bool keepingSpeakers);

    mutable std::mutex lock_;
    const SortformerConfig config_;
    AppLogger logger_;
    SortformerStateUpdater stateUpdater_;
    std::shared_ptr<DiarizerTimeline> timeline_;
    SortformerStreamingState state_;
    std::int64_t numFramesProcessed_ = 0;
    std::int64_t realSamplesReceived_ = 0;
    bool finalized_ = false;
    std::optional<SortformerModels> models_;
    AudioMelSpectrogram melSpectrogram_;
    std::vector<float> audioBuffer_;
    float lastAudioSample_ = 0;
    std::int64_t melFramesEmitted_ = 0;
    bool melInputExhausted_ = false;
    bool warnedDroppedAudio_ = false;
    std::vector<float> featureBuffer_;
    int startFeat_ = 0;
    std::int64_t diarizerChunkIndex_ = 0;
};

} // namespace pelnor::speech

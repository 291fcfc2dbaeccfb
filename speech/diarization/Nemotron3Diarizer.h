#pragma once

#include "diarization/Nemotron3ChunkResult.h"
#include "diarization/Nemotron3Config.h"
#include "diarization/Nemotron3MelChunk.h"
#include "diarization/Nemotron3Models.h"
#include "diarization/Nemotron3Segment.h"
#include "diarization/Nemotron3StateUpdater.h"
#include "diarization/Nemotron3StreamingFrontend.h"
#include "diarization/Nemotron3StreamingState.h"
#include "hub/common/AppLogger.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelnor::speech {

// The streaming Nemotron 3 speaker diarizer: 16 kHz mono samples in, one activity probability
// per speaker slot for every 10 ms out. Output frame k stands for the 10 ms centred on sample
// 160 k; the results of a stream, concatenated in order, continue its frames without gap or
// overlap from frame 0 on. Between chunks it keeps the speaker cache and FIFO, so a speaker
// keeps the same slot for the whole stream.
//
// Threads: no lock. The caller serializes every call, and two diarizers on the same models
// (which share their tensors) must not run at once.
//
// Errors: inference errors (Nemotron3Error, or the runner's own) propagate out of
// processBufferedAudio, finishStream, step and processComplete. When a chunk of the streaming
// path fails, the results of the chunks before it in that call and a zero-probability result
// in place of the failed chunk are kept, and the next processBufferedAudio or finishStream
// returns them first, so that later frames keep their place in time; the stream goes on with
// the chunk after the failed one. Non-finite samples are taken as silence (0).
class Nemotron3Diarizer {
public:
    // Timings of the last processComplete call, in seconds.
    struct PipelineProfile {
        double melSeconds = 0;
        double chunkSliceSeconds = 0;
        double inferenceSeconds = 0;
        double inputPrepSeconds = 0;
        double predictSeconds = 0;
        double readbackSeconds = 0;
        double stateUpdateSeconds = 0;
        double outputAppendSeconds = 0;
        double totalSeconds = 0;
        int chunkCount = 0;    // chunks run through the model
        int skippedChunks = 0; // chunks the speech mask showed silent
    };

    // A whole recording's probabilities, frame-major at 10 ms frames.
    struct CompleteResult {
        std::vector<float> probabilities;
        int frameCount = 0;
    };

    // The models must have been built for `config`; they are not compared.
    Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models);

    const Nemotron3Config& config() const { return config_; }
    // 10 ms frames returned by the streaming path since the last reset.
    std::int64_t streamedFrameCount() const { return streamedFrameCount_; }
    const PipelineProfile& lastProfile() const { return lastProfile_; }
    const Nemotron3StreamingState& state() const { return state_; }

    // Appends samples; nothing is computed until the next processing call. Samples that
    // arrive after finishStream, before a reset, are dropped with one warning.
    void appendAudio(std::span<const float> samples);
    // Runs every chunk the buffered audio completes with its full right context; one result
    // per chunk, in stream order (often none).
    [[nodiscard]] std::vector<Nemotron3ChunkResult> processBufferedAudio();
    // Ends the stream and runs the remaining chunks with whatever right context exists; the
    // last result stops at the last log-mel frame of the audio. Later calls return nothing.
    [[nodiscard]] std::vector<Nemotron3ChunkResult> finishStream();
    // A new stream with the same settings and models.
    void reset();

    // Runs one chunk prepared by the caller (the front end's layout, lengths and offsets in
    // log-mel frames) and updates the speaker state; the front end and streamedFrameCount
    // stay.
    [[nodiscard]] Nemotron3ChunkResult step(std::span<const float> chunkFeatures,
                                            int chunkMelLength, int leftOffsetMel,
                                            int rightOffsetMel);

    // Diarizes a whole recording from a fresh state. With a speech mask (one value per 10 ms
    // frame), chunks whose core has no speech are not run and give zeros. The speaker state
    // afterwards holds the end of this recording; the stream is open and empty.
    [[nodiscard]] CompleteResult
    processComplete(std::span<const float> samples,
                    const std::optional<std::vector<bool>>& speechMask);

    // Runs of frames strictly above `threshold` per speaker, at least minDurationSeconds
    // long, sorted by start (speaker order for equal starts). Frames missing from
    // `probabilities` count as inactive.
    [[nodiscard]] static std::vector<Nemotron3Segment>
    segments(std::span<const float> probabilities, int frameCount, int numSpeakers, float threshold,
             float frameSeconds, float minDurationSeconds);

private:
    struct ChunkOutput {
        Nemotron3ChunkResult result;
        double inferenceSeconds = 0;
        Nemotron3Models::Output output;
    };

    ChunkOutput runChunk(const Nemotron3MelChunk& chunk);
    // The 10 ms frames the update gives a chunk.
    int validFrames(const Nemotron3MelChunk& chunk) const;
    std::vector<Nemotron3ChunkResult> drainChunks(bool final);
    void cutToAudio(Nemotron3ChunkResult& result) const;

    Nemotron3Config config_;
    Nemotron3Models models_;
    Nemotron3StateUpdater updater_;
    Nemotron3StreamingState state_;
    AppLogger logger_;
    Nemotron3StreamingFrontend frontend_;
    bool streamFinished_ = false;
    bool warnedLateAudio_ = false;
    std::int64_t streamedFrameCount_ = 0;
    PipelineProfile lastProfile_;
    std::vector<Nemotron3ChunkResult> pending_;
};

} // namespace pelnor::speech

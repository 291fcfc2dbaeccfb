/*
 * Diarizes audio in two ways that share one streaming state. In a stream, appended samples collect
 * in the frontend, and drainChunks takes its mel chunks, runs the model on each and lets the
 * updater turn the predictions into results. processComplete instead computes the mel of a whole
 * recording at once and sends its chunks through the same runChunk, after a reset that ends any
 * stream in progress. Every chunk depends on the state left by the chunks before it, so order
 * matters. segments() is separate and works only on the probabilities it is given.
 */
#include "diarization/Nemotron3Diarizer.h"

#include "diarization/DiarizerMelOptions.h"
#include "diarization/Nemotron3FeatureLoader.h"
#include "hub/audio/AudioMelSpectrogram.h"
#include "hub/common/CurrentCancellation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pelnor::speech {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Moves `lap` to now, so successive calls split the elapsed time without gaps or overlaps.
double secondsSince(SteadyClock::time_point& lap) {
    const auto now = SteadyClock::now();
    const double seconds = std::chrono::duration<double>(now - lap).count();
    lap = now;
    return seconds;
}

// A single NaN or infinity would spoil every mel frame whose window holds it, so such samples
// become silence.
std::vector<float> finiteSamples(std::span<const float> samples) {
    std::vector<float> out(samples.begin(), samples.end());
    for (float& x : out) {
        if (!std::isfinite(x)) {
            x = 0.0F;
        }
    }
    return out;
}

} // namespace

// The parameters have been moved from, so the later members are built from config_ and models_.
// Members are initialized in declaration order, hence both must stay declared before updater_,
// state_ and frontend_.
Nemotron3Diarizer::Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models)
    : config_(std::move(config)), models_(std::move(models)),
      updater_(config_, models_.silenceEmbedding()), state_(config_), logger_("Nemotron3Diarizer"),
      frontend_(config_, Nemotron3StreamingFrontend::makeMelExtractor()) {}

void Nemotron3Diarizer::appendAudio(std::span<const float> samples) {
    if (streamFinished_) {
        // A finished stream has its last frame; more audio would not line up with it.
        if (!warnedLateAudio_) {
            // Warned once per stream; reset() arms the warning again.
            logger_.warning("Audio after the end of the stream is dropped until a reset");
            warnedLateAudio_ = true;
        }
        return;
    }
    frontend_.append(finiteSamples(samples));
}

std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::processBufferedAudio() {
    return drainChunks(false);
}

std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::finishStream() {
    // A second call only hands over what a failed chunk of the first one left behind.
    streamFinished_ = true;
    // The flag is already set, so audio stays refused even if a chunk throws here.
    return drainChunks(true);
}

// Everything tied to the old stream must go together: leftover pending_ results or an old frame
// count would otherwise shift or cut the next stream's output.
void Nemotron3Diarizer::reset() {
    state_ = Nemotron3StreamingState(config_);
    frontend_.reset();
    streamFinished_ = false;
    warnedLateAudio_ = false;
    streamedFrameCount_ = 0;
    pending_.clear();
}

// Runs a mel chunk the caller has cut itself. It advances the same state_ as streamed audio but
// doesn't count its frames in streamedFrameCount_.
Nemotron3ChunkResult Nemotron3Diarizer::step(std::span<const float> chunkFeatures,
                                             int chunkMelLength, int leftOffsetMel,
                                             int rightOffsetMel) {
    Nemotron3MelChunk chunk{.features = {chunkFeatures.begin(), chunkFeatures.end()},
                            .length = chunkMelLength,
                            .leftOffset = leftOffsetMel,
                            .rightOffset = rightOffsetMel};
    return runChunk(chunk).result;
}

Nemotron3Diarizer::ChunkOutput Nemotron3Diarizer::runChunk(const Nemotron3MelChunk& chunk) {
    ChunkOutput out;
    auto lap = SteadyClock::now();
    out.output = config_.splitGraph
                     ? models_.runSplit(chunk.features, chunk.length, state_, config_)
                     : models_.run(chunk.features, chunk.length, state_, config_);
    out.inferenceSeconds = secondsSince(lap);
    const int s = config_.subsamplingFactor;
    // Context is converted from mel to encoder frames, the left rounded to nearest and the right
    // rounded up. With 8 mel frames per encoder frame, a left offset of 3 gives 0 and 4 gives 1,
    // while a right offset of 25 gives 4.
    const int lc = (chunk.leftOffset + s / 2) / s;
    const int rc = (chunk.rightOffset + s - 1) / s;
    out.result = updater_.update(state_, out.output.chunkEmbeddings, out.output.chunkLength,
                                 out.output.predictions, out.output.highResPredictions, lc, rc);
    return out;
}

// Tells how many output frames a chunk stands for without running it, so that silence can take its
// place. The context rounding must match runChunk's. In the low preset, 104 mel frames with 32 on
// the right give min(13 - 4, 13) = 9 encoder frames, so 72 output frames; a last chunk of 20 mel
// frames without context gives 3, so 24.
int Nemotron3Diarizer::validFrames(const Nemotron3MelChunk& chunk) const {
    const int s = config_.subsamplingFactor;
    const int lc = (chunk.leftOffset + s / 2) / s;
    const int rc = (chunk.rightOffset + s - 1) / s;
    const int encoderFrames = (chunk.length + s - 1) / s;
    const int v = std::min(config_.chunkEncFrames() - lc - rc, std::max(encoderFrames - lc, 0));
    return config_.upsampleFactor * std::max(v, 0);
}

// Encoder frames are rounded up, so the last chunk can reach past the audio: 20 remaining mel
// frames yield 24 output frames, cut here to 20. This counts one output frame per mel frame, and
// it must run before the result is added to streamedFrameCount_.
void Nemotron3Diarizer::cutToAudio(Nemotron3ChunkResult& result) const {
    const std::int64_t left = frontend_.melFramesComputed() - streamedFrameCount_;
    if (left < result.frameCount) {
        result.frameCount = static_cast<int>(std::max<std::int64_t>(left, 0));
        result.probabilities.resize(static_cast<std::size_t>(result.frameCount) *
                                    static_cast<std::size_t>(config_.numSpeakers));
    }
}

std::vector<Nemotron3ChunkResult> Nemotron3Diarizer::drainChunks(bool final) {
    // Results held back by an earlier failure are older than any new chunk, so they go first.
    std::vector<Nemotron3ChunkResult> results = std::move(pending_);
    pending_.clear();
    while (auto chunk = frontend_.nextChunk(final)) {
        Nemotron3ChunkResult result;
        try {
            result = runChunk(*chunk).result;
        } catch (...) {
            // The failed chunk's frames become silence, so the frames after it keep their time.
            const int frames = validFrames(*chunk);
            Nemotron3ChunkResult silent{.probabilities = std::vector<float>(
                                            static_cast<std::size_t>(frames) *
                                                static_cast<std::size_t>(config_.numSpeakers),
                                            0.0F),
                                        .frameCount = frames,
                                        .numSpeakers = config_.numSpeakers};
            if (final) {
                cutToAudio(silent);
            }
            streamedFrameCount_ += silent.frameCount;
            results.push_back(std::move(silent));
            // A throw can't return results, so those made so far wait in pending_, the silent one
            // last, and the next drain hands them out. If the third chunk fails, the next call
            // begins with chunks one and two and the silence.
            pending_ = std::move(results);
            throw;
        }
        if (final) {
            cutToAudio(result);
        }
        streamedFrameCount_ += result.frameCount;
        results.push_back(std::move(result));
    }
    return results;
}

Nemotron3Diarizer::CompleteResult
Nemotron3Diarizer::processComplete(std::span<const float> samples,
                                   const std::optional<std::vector<bool>>& speechMask) {
    reset();
    const auto start = SteadyClock::now();
    auto lap = start;
    PipelineProfile profile;
    const int n = config_.numSpeakers;
    const int s = config_.subsamplingFactor;
    const int f = config_.melFeatures;

    // The streamed frames' framing: centred, pre-emphasis 0.97 with the first sample as it is.
    std::vector<float> mel;
    int frameCount = 0;
    if (!samples.empty()) {
        AudioMelSpectrogram extractor(diarizerMelOptions());
        auto frames = extractor.computeFlat(finiteSamples(samples), 0.0F);
        frameCount = frames.melLength;
        mel = std::move(frames.mel);
        // Keeps exactly frameCount rows of melFeatures values, whatever length the extractor's
        // buffer had.
        mel.resize(static_cast<std::size_t>(frameCount) * static_cast<std::size_t>(f));
    }
    profile.melSeconds = secondsSince(lap);

    Nemotron3FeatureLoader loader(config_, std::move(mel), frameCount, frameCount);
    std::vector<float> output;
    output.reserve(static_cast<std::size_t>(frameCount) * static_cast<std::size_t>(n));
    int pos = 0;
    const auto cancellation = currentCancellation();
    while (true) {
        lap = SteadyClock::now();
        auto chunk = loader.next();
        profile.chunkSliceSeconds += secondsSince(lap);
        if (!chunk) {
            break;
        }
        // Checked once per chunk, before the model runs; a chunk already running is finished
        // first.
        checkCancellation(*cancellation);
        // Each chunk answers for chunkLen encoder frames, 72 mel frames in the low preset, and the
        // last one ends with the audio.
        const int coreEnd = std::min(frameCount, pos + config_.chunkLen * s);
        bool speech = true;
        if (speechMask) {
            // The mask has one entry per mel frame, and frames past its end count as no speech.
            // One true entry in the chunk's core is enough to run the whole chunk; context frames
            // aren't looked at.
            const int end = std::min(static_cast<int>(speechMask->size()), coreEnd);
            speech = false;
            for (int i = pos; i < end; ++i) {
                if ((*speechMask)[static_cast<std::size_t>(i)]) {
                    speech = true;
                    break;
                }
            }
        }
        if (!speech) {
            // The zeros keep later chunks at their right time. The model and the updater don't
            // run, so the speaker state stays as the last speech chunk left it.
            output.insert(
                output.end(),
                static_cast<std::size_t>(validFrames(*chunk)) * static_cast<std::size_t>(n), 0.0F);
            ++profile.skippedChunks;
        } else {
            auto ran = runChunk(*chunk);
            profile.inferenceSeconds += ran.inferenceSeconds;
            profile.inputPrepSeconds += ran.output.inputPrepSeconds;
            profile.predictSeconds += ran.output.predictSeconds;
            profile.readbackSeconds += ran.output.readbackSeconds;
            // The update's share: the chunk's time after the inference call.
            profile.stateUpdateSeconds += secondsSince(lap) - ran.inferenceSeconds;
            output.insert(output.end(), ran.result.probabilities.begin(),
                          ran.result.probabilities.end());
            profile.outputAppendSeconds += secondsSince(lap);
            ++profile.chunkCount;
        }
        pos = coreEnd;
    }
    profile.totalSeconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    // Stored only on completion, so after an error or a cancellation the profile of the previous
    // full run remains.
    lastProfile_ = profile;
    // Rounding up to encoder frames can overshoot: 100 mel frames make 13 encoder frames and so
    // 104 output frames, cut here to 100.
    const int frames =
        std::min(static_cast<int>(output.size() / static_cast<std::size_t>(n)), frameCount);
    output.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(n));
    return CompleteResult{.probabilities = std::move(output), .frameCount = frames};
}

std::vector<Nemotron3Segment> Nemotron3Diarizer::segments(std::span<const float> probabilities,
                                                          int frameCount, int numSpeakers,
                                                          float threshold, float frameSeconds,
                                                          float minDurationSeconds) {
    std::vector<Nemotron3Segment> out;
    for (int speaker = 0; speaker < numSpeakers; ++speaker) {
        std::optional<int> begin;
        // The extra step at t = frameCount is never active, so it closes a run that lasts to the
        // end.
        for (int t = 0; t <= frameCount; ++t) {
            const std::size_t at =
                static_cast<std::size_t>(t) * static_cast<std::size_t>(numSpeakers) +
                static_cast<std::size_t>(speaker);
            // The size check makes frames missing from a short array count as silent.
            const bool active =
                t < frameCount && at < probabilities.size() && probabilities[at] > threshold;
            if (active && !begin) {
                begin = t;
            } else if (!active && begin) {
                // A run exactly as long as the minimum is kept.
                if (minDurationSeconds <= frameSeconds * static_cast<float>(t - *begin)) {
                    out.push_back({.speakerIndex = speaker,
                                   .startSeconds = frameSeconds * static_cast<float>(*begin),
                                   .endSeconds = frameSeconds * static_cast<float>(t)});
                }
                begin.reset();
            }
        }
    }
    // Segments were collected speaker by speaker; the stable sort orders them by start and leaves
    // equal starts in speaker order.
    std::ranges::stable_sort(out, {}, &Nemotron3Segment::startSeconds);
    return out;
}

} // namespace pelnor::speech

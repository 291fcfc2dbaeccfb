/*
 * Folds one chunk's model output into the streaming state and returns the core's high-resolution
 * probabilities. update() checks the output sizes, cuts out the core frames, appends them to the
 * FIFO and moves the oldest FIFO frames on to the speaker cache. When the cache would outgrow its
 * fixed length, compressSpeakerCache() scores the frames per speaker and picks which ones stay.
 * Embeddings and probabilities travel in parallel arrays, so both must be cut and joined at the
 * same frames.
 */
#include "diarization/Nemotron3StateUpdater.h"

#include "diarization/Nemotron3Error.h"
#include "diarization/SpeakerCacheSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace pelnor::speech {

namespace {

constexpr float ln2 = 0.6931472F;
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

std::size_t sz(long long value) {
    return static_cast<std::size_t>(value);
}

void needs(std::span<const float> values, long long count, const char* what) {
    if (static_cast<long long>(values.size()) < count) {
        throw Nemotron3Error(Nemotron3Error::Kind::inferenceFailed,
                             std::string(what) + " holds " + std::to_string(values.size()) +
                                 " values, " + std::to_string(count) + " needed");
    }
}

} // namespace

Nemotron3StateUpdater::Nemotron3StateUpdater(Nemotron3Config config,
                                             std::vector<float> silenceEmbedding)
    : config_(std::move(config)), silenceEmbedding_(std::move(silenceEmbedding)) {
    // Cuts a longer embedding as well: a silent slot must add exactly preEncoderDims values, or
    // the frames after it in the compressed cache would shift.
    silenceEmbedding_.resize(sz(config_.preEncoderDims), 0.0F);
}

Nemotron3ChunkResult Nemotron3StateUpdater::update(Nemotron3StreamingState& state,
                                                   std::span<const float> chunkEmbeddings,
                                                   int chunkEncLength,
                                                   std::span<const float> predictions,
                                                   std::span<const float> highResPredictions,
                                                   int lc, int rc) const {
    const long long n = config_.numSpeakers;
    const long long D = config_.preEncoderDims;
    const long long U = config_.upsampleFactor;
    const long long C = config_.chunkEncFrames();
    const long long Lc = state.spkcacheLength;
    const long long Lf = state.fifoLength;
    // The core's valid frames: those the model marked valid after the left context, capped at the
    // room between both contexts. With C 14, lc 1 and rc 7, a length of 14 gives min(13, 6) = 6,
    // and a length of 4 gives 3.
    const long long v =
        std::max(0LL, std::min<long long>(std::max(chunkEncLength - lc, 0), C - lc - rc));
    // A model that gives less than its frames need is reported, never read past.
    needs(predictions, n * (Lc + Lf + lc + v), "The prediction output");
    needs(highResPredictions, n * U * (Lc + Lf + lc + v), "The high-resolution output");
    needs(chunkEmbeddings, D * (lc + v), "The chunk embedding output");

    const auto cachePart = predictions.subspan(0, sz(n * Lc));
    const auto fifoPart = predictions.subspan(sz(n * Lc), sz(n * Lf));
    const auto chunkPart = predictions.subspan(sz(n * (Lc + Lf + lc)), sz(n * v));
    Nemotron3ChunkResult result;
    const auto highRes = highResPredictions.subspan(sz(n * U * (Lc + Lf + lc)), sz(n * U * v));
    result.probabilities.assign(highRes.begin(), highRes.end());
    result.frameCount = static_cast<int>(U * v);
    result.numSpeakers = static_cast<int>(n);

    const long long K = Lf + v;
    long long popped = 0;
    if (v == 0) {
        popped = Lf;
    } else if (K > config_.fifoLen) {
        // At least K - fifoLen frames must go for the rest to fit the fixed array;
        // spkcacheUpdatePeriod is taken when it is larger. With fifoLen 10, a period of 4 and K
        // 12, 4 go and 8 stay.
        popped =
            std::min(std::max<long long>(config_.spkcacheUpdatePeriod, K - config_.fifoLen), K);
    }
    // Joined copies, because the FIFO arrays are zeroed below while the popped frames are still
    // needed for the cache.
    std::vector<float> extended(state.fifo.begin(), state.fifo.begin() + Lf * D);
    const auto chunkValid = chunkEmbeddings.subspan(sz(lc * D), sz(v * D));
    extended.insert(extended.end(), chunkValid.begin(), chunkValid.end());
    // The FIFO frames take the probabilities of this model run; the stored fifoPreds are
    // overwritten.
    std::vector<float> extendedPreds(fifoPart.begin(), fifoPart.end());
    extendedPreds.insert(extendedPreds.end(), chunkPart.begin(), chunkPart.end());

    std::fill(state.fifo.begin(), state.fifo.end(), 0.0F);
    std::copy(extended.begin() + popped * D, extended.end(), state.fifo.begin());
    std::fill(state.fifoPreds.begin(), state.fifoPreds.end(), 0.0F);
    std::copy(extendedPreds.begin() + popped * n, extendedPreds.end(), state.fifoPreds.begin());
    state.fifoLength = static_cast<int>(K - popped);

    const long long X = Lc + popped;
    if (X > config_.spkcacheLen) {
        std::vector<float> embeddings(state.spkcache.begin(), state.spkcache.begin() + Lc * D);
        embeddings.insert(embeddings.end(), extended.begin(), extended.begin() + popped * D);
        // Until the first compression this run's fresh predictions for the cache frames are used;
        // afterwards the probabilities stored with the chosen frames are.
        std::vector<float> preds = state.spkcacheCompressed
                                       ? std::vector<float>(state.spkcachePreds.begin(),
                                                            state.spkcachePreds.begin() + Lc * n)
                                       : std::vector<float>(cachePart.begin(), cachePart.end());
        preds.insert(preds.end(), extendedPreds.begin(), extendedPreds.begin() + popped * n);
        auto [cache, cachePreds] = compressSpeakerCache(embeddings, preds, static_cast<int>(X));
        state.spkcache = std::move(cache);
        state.spkcachePreds = std::move(cachePreds);
        // Silent slots count as used too, so from here on the cache stays full and a later pop
        // leads straight to compression.
        state.spkcacheLength = config_.spkcacheLen;
        state.spkcacheCompressed = true;
    } else if (popped >= 1) {
        std::copy(extended.begin(), extended.begin() + popped * D, state.spkcache.begin() + Lc * D);
        std::copy(extendedPreds.begin(), extendedPreds.begin() + popped * n,
                  state.spkcachePreds.begin() + Lc * n);
        state.spkcacheLength = static_cast<int>(X);
    }
    return result;
}

std::pair<std::vector<float>, std::vector<float>>
Nemotron3StateUpdater::compressSpeakerCache(std::span<const float> embeddings,
                                            std::span<const float> preds, int frames) const {
    const int n = config_.numSpeakers;
    const int D = config_.preEncoderDims;
    const int K = config_.spkcacheLen;
    const int s0 = config_.spkcacheSilFramesPerSpk;
    const float tau = config_.predScoreThreshold;
    // One speaker's share of the cache without its silent slots: K 40, n 4 and s0 2 give 8. The
    // three counts below are rates of this share, truncated.
    const int quota = K / n - s0;
    const auto strong = static_cast<int>(config_.strongBoostRate * static_cast<float>(quota));
    const auto weak = static_cast<int>(config_.weakBoostRate * static_cast<float>(quota));
    const auto minPos = static_cast<int>(config_.minPosScoresRate * static_cast<float>(quota));
    // A NaN probability would poison its frame's scores; count it as no speech.
    auto p = [&](int t, int k) {
        const float value = preds[sz(t) * sz(n) + sz(k)];
        return std::isnan(value) ? 0.0F : value;
    };

    std::vector<std::vector<float>> scores(sz(n), std::vector<float>(sz(frames), 0.0F));
    for (int t = 0; t < frames; ++t) {
        float all = 0;
        for (int j = 0; j < n; ++j) {
            all += std::log(std::max(1.0F - p(t, j), tau));
        }
        for (int k = 0; k < n; ++k) {
            // Apart from the floor tau, this is the logarithm of 2 times p(k) times the product of
            // 1 - p(j) over the other speakers, so it is positive when k speaking alone is more
            // likely than not. With a small tau, 0.9 and silent others give about 0.59, while two
            // speakers at 0.9 give about -1.7 each. A positive tau keeps the logarithms finite.
            scores[sz(k)][sz(t)] = all + std::log(std::max(p(t, k), tau)) -
                                   std::log(std::max(1.0F - p(t, k), tau)) + ln2;
        }
    }
    for (int k = 0; k < n; ++k) {
        int positives = 0;
        for (int t = 0; t < frames; ++t) {
            positives += p(t, k) > 0.5F && scores[sz(k)][sz(t)] > 0;
        }
        for (int t = 0; t < frames; ++t) {
            float& score = scores[sz(k)][sz(t)];
            // Frames where k is not speaking are masked. Overlapped ones, with a score of 0 or
            // less, are masked too once k has minPos clean frames; with fewer they stay as
            // candidates.
            if (!(p(t, k) > 0.5F) || (score <= 0 && positives >= minPos)) {
                score = minusInfinity;
            }
        }
        if (config_.scoresBoostLatest > 0 && frames > K) {
            // Indices from K on are the newest frames, so the boost favours them over older ones;
            // masked frames stay masked.
            for (int t = K; t < frames; ++t) {
                if (scores[sz(k)][sz(t)] != minusInfinity) {
                    scores[sz(k)][sz(t)] += config_.scoresBoostLatest;
                }
            }
        }
    }
    SpeakerCacheSelection::boostTop(scores, frames, strong, 2 * ln2);
    SpeakerCacheSelection::boostTop(scores, frames, weak, ln2);
    // update() takes the result as spkcacheLen full frames, so K slots are needed here; an empty
    // slot becomes silence with zero probabilities.
    const auto slots = SpeakerCacheSelection::selectSlots(scores, frames, s0, K);

    std::vector<float> cache;
    cache.reserve(sz(K) * sz(D));
    std::vector<float> cachePreds;
    cachePreds.reserve(sz(K) * sz(n));
    for (const auto& slot : slots) {
        if (!slot) {
            cache.insert(cache.end(), silenceEmbedding_.begin(), silenceEmbedding_.end());
            cachePreds.insert(cachePreds.end(), sz(n), 0.0F);
            continue;
        }
        const auto from = embeddings.begin() + static_cast<std::ptrdiff_t>(*slot) * D;
        cache.insert(cache.end(), from, from + D);
        const auto predsFrom = preds.begin() + static_cast<std::ptrdiff_t>(*slot) * n;
        cachePreds.insert(cachePreds.end(), predsFrom, predsFrom + n);
    }
    return {std::move(cache), std::move(cachePreds)};
}

} // namespace pelnor::speech

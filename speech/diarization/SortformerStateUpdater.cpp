/*
 * Turns one inference into confirmed and tentative speaker frames and carries the history forward
 * to the next. streamingUpdate takes the cache and FIFO lengths before changing them, because
 * offsets into the probabilities follow the layout the network saw. Frames leaving the FIFO first
 * feed the running silence mean and then join the cache; compressSpkcache runs once the cache
 * exceeds its capacity and fills its silence slots from that mean. Embeddings, probabilities and
 * frame counts are separate fields of the state, so every step has to change them together.
 */
#include "diarization/SortformerStateUpdater.h"

#include "diarization/SortformerError.h"
#include "diarization/SpeakerCacheSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

namespace pelnor::speech {

namespace {

// Natural logarithms, because the scores are logarithms: adding ln 2 doubles the value behind a
// score, and adding 2 ln 2 multiplies it by four.
constexpr float ln2 = 0.6931472F;
constexpr float twoLn2 = 1.3862944F;
// Marks a frame that must not be kept for a speaker. Adding a finite boost leaves it at minus
// infinity, so no later step can bring it back.
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

std::size_t sz(long long value) {
    return static_cast<std::size_t>(value);
}

} // namespace

SortformerStateUpdater::SortformerStateUpdater(SortformerConfig config)
    : config_(std::move(config)) {}

// Maps 0 to 0.5. Extreme inputs settle at 0 or 1, since an infinite exponential gives 1 / inf = 0.
std::vector<float> SortformerStateUpdater::applySigmoid(std::span<const float> values) {
    std::vector<float> out(values.size());
    std::transform(values.begin(), values.end(), out.begin(),
                   [](float x) { return 1.0F / (1.0F + std::exp(-x)); });
    return out;
}

SortformerStateUpdater::StreamingUpdateResult
SortformerStateUpdater::streamingUpdate(SortformerStreamingState& state,
                                        std::span<const float> chunk, std::span<const float> preds,
                                        int leftContext, int rightContext) const {
    // 64-bit values keep the offset products below from overflowing an int. W, B and G are the
    // cache, FIFO and chunk frames, and K is what remains of the chunk without its contexts: G = 8
    // with lc = 1 and rc = 1 gives K = 6.
    const long long S = config_.numSpeakers;
    const long long D = config_.preEncoderDims;
    const long long W = state.spkcacheLength;
    const long long B = state.fifoLength;
    const long long lc = leftContext;
    const long long rc = rightContext;
    const long long G = static_cast<long long>(chunk.size()) / D;
    const long long K = G - lc - rc;
    const auto count = static_cast<long long>(preds.size());

    // Checked before any cast to an unsigned size, where a negative K would turn into a huge
    // length.
    if (K < 0 || lc < 0 || rc < 0) {
        throw SortformerError(SortformerError::Kind::insufficientChunkLength,
                              "Chunk of " + std::to_string(G) + " frames is shorter than its " +
                                  std::to_string(lc) + " + " + std::to_string(rc) +
                                  " context frames");
    }
    if (B > 0) {
        if (count < (W + B) * S) {
            throw SortformerError(SortformerError::Kind::insufficientPredsLength,
                                  "Not enough predictions for FIFO in streaming update: " +
                                      std::to_string((W + B) * S) + " > " + std::to_string(count));
        }
        // The network scores the FIFO frames again on each run, so the new values replace the
        // stored ones. With W = 188, B = 40 and S = 4 they are the values from 752 up to 912.
        state.fifoPreds.emplace(preds.begin() + W * S, preds.begin() + (W + B) * S);
    }
    const auto core = chunk.subspan(sz(lc * D), sz(K * D));
    // The outer test covers the whole chunk; the inner one only chooses the message. Both come
    // before the FIFO is extended, so a short input adds no frames.
    if (count < (W + B + G) * S) {
        if (count < (W + B + lc + K) * S) {
            throw SortformerError(SortformerError::Kind::insufficientPredsLength,
                                  "Not enough predictions for chunk in streaming update: " +
                                      std::to_string((W + B + lc + K) * S) + " > " +
                                      std::to_string(count));
        }
        throw SortformerError(
            SortformerError::Kind::insufficientPredsLength,
            "Not enough predictions for tentative predictions in streaming update: " +
                std::to_string((W + B + G) * S) + " > " + std::to_string(count));
    }
    // The rows of the left context end up in neither part: confirmed starts after them and
    // tentative after the core.
    StreamingUpdateResult result{
        .confirmed = std::vector<float>(preds.begin() + (W + B + lc) * S,
                                        preds.begin() + (W + B + lc + K) * S),
        .tentative = std::vector<float>(preds.begin() + (W + B + lc + K) * S,
                                        preds.begin() + (W + B + G) * S),
        .numSpeakers = config_.numSpeakers};

    // Only the core goes in, so the FIFO gains one embedding for each confirmed row of
    // probabilities.
    state.fifo.insert(state.fifo.end(), core.begin(), core.end());
    state.fifoLength = static_cast<int>(B + K);
    if (state.fifoPreds) {
        state.fifoPreds->insert(state.fifoPreds->end(), result.confirmed.begin(),
                                result.confirmed.end());
    } else {
        state.fifoPreds = result.confirmed;
    }

    if (state.fifoLength > config_.fifoLen) {
        // Moves at least a whole update period when the FIFO has that many frames, so the cache is
        // not touched on every chunk. With fifoLen 40, a period of 31 and 46 frames held, 31 move
        // and 15 stay.
        const int moved = std::min(state.fifoLength, std::max(config_.spkcacheUpdatePeriod,
                                                              state.fifoLength - config_.fifoLen));
        // Copied before the erase below, which would destroy the frames still needed for the
        // silence mean and the cache.
        const std::vector<float> cutEmbeddings(state.fifo.begin(), state.fifo.begin() + moved * D);
        const std::vector<float> cutPreds(state.fifoPreds->begin(),
                                          state.fifoPreds->begin() + moved * S);
        state.fifo.erase(state.fifo.begin(), state.fifo.begin() + moved * D);
        state.fifoPreds->erase(state.fifoPreds->begin(), state.fifoPreds->begin() + moved * S);
        state.fifoLength -= moved;

        // Has to come before compression, which writes the mean into the silence slots.
        updateSilenceProfile(state, cutEmbeddings, cutPreds, moved);

        state.spkcache.insert(state.spkcache.end(), cutEmbeddings.begin(), cutEmbeddings.end());
        state.spkcacheLength += moved;
        if (state.spkcachePreds) {
            state.spkcachePreds->insert(state.spkcachePreds->end(), cutPreds.begin(),
                                        cutPreds.end());
        }
        if (state.spkcacheLength > config_.spkcacheLen) {
            // Cache probabilities are first needed here, at the first overflow. W is still the
            // cache length before the move, so the rows line up with the embeddings. From then on
            // the stored values are extended and never refreshed from the network.
            if (!state.spkcachePreds) {
                // The network's current view of the old cache frames, then the moved ones.
                std::vector<float> cachePreds(preds.begin(), preds.begin() + W * S);
                cachePreds.insert(cachePreds.end(), cutPreds.begin(), cutPreds.end());
                state.spkcachePreds = std::move(cachePreds);
            }
            compressSpkcache(state);
        }
    }
    return result;
}

void SortformerStateUpdater::updateSilenceProfile(SortformerStreamingState& state,
                                                  std::span<const float> embeddings,
                                                  std::span<const float> preds, int frames) const {
    const auto S = sz(config_.numSpeakers);
    const auto D = sz(config_.preEncoderDims);
    // A state emptied by cleanup() has no profile left; start a new one.
    if (state.meanSilenceEmbedding.size() != D) {
        state.meanSilenceEmbedding.assign(D, 0.0F);
        state.silenceFrameCount = 0;
    }
    for (std::size_t f = 0; f < sz(frames); ++f) {
        float sum = 0;
        for (std::size_t s = 0; s < S; ++s) {
            sum += preds[f * S + s];
        }
        // Written as a negation so that a NaN sum counts as not silent and cannot spoil the mean.
        if (!(sum < config_.silenceThreshold)) {
            continue;
        }
        const auto n = static_cast<float>(state.silenceFrameCount);
        for (std::size_t j = 0; j < D; ++j) {
            // Running mean without keeping the old frames: a mean of 2 over 3 frames and a new
            // value of 6 give (2 * 3 + 6) / 4 = 3.
            state.meanSilenceEmbedding[j] =
                (state.meanSilenceEmbedding[j] * n + embeddings[f * D + j]) / (n + 1.0F);
        }
        state.silenceFrameCount += 1;
    }
}

void SortformerStateUpdater::compressSpkcache(SortformerStreamingState& state) const {
    if (!state.spkcachePreds) {
        return;
    }
    const int S = config_.numSpeakers;
    const int D = config_.preEncoderDims;
    const int N = state.spkcacheLength;
    const int L = config_.spkcacheLen;
    const int sil = config_.spkcacheSilFramesPerSpk;
    // Each speaker's share of the cache without its silence slots. With L = 188, S = 4 and sil = 3
    // it is 47 - 3 = 44, and a strong rate of 0.75 then boosts 33 frames.
    const int quota = L / S - sil;
    const auto strongCount = static_cast<int>(config_.strongBoostRate * static_cast<float>(quota));
    const auto weakCount = static_cast<int>(config_.weakBoostRate * static_cast<float>(quota));
    const auto positiveFloor =
        static_cast<int>(config_.minPosScoresRate * static_cast<float>(quota));
    const float t = config_.predScoreThreshold;
    const auto& cachePreds = *state.spkcachePreds;
    // A NaN probability would poison every score of its frame; count it as no speech.
    auto prob = [&](int i, int s) {
        const float p = cachePreds[sz(i) * sz(S) + sz(s)];
        return std::isnan(p) ? 0.0F : p;
    };

    // scores[s][i], speaker-major.
    std::vector<std::vector<float>> scores(sz(S), std::vector<float>(sz(N), 0.0F));
    // The score is ln(2 * p * product of the others' (1 - p)), so it is positive when this speaker
    // is clearly alone. With t = 0.25, 0.8 against 0.25 gives ln 1.2 = 0.18, while 0.75 against
    // 0.75 gives ln 0.375 = -0.98. The clamps to t keep every logarithm finite. The sum c needs
    // all speakers, hence the two inner loops.
    for (int i = 0; i < N; ++i) {
        float c = 0;
        std::vector<float> b(sz(S));
        for (int s = 0; s < S; ++s) {
            b[sz(s)] = std::log(1.0F - std::min(std::max(prob(i, s), 0.0F), 1.0F - t));
            c += b[sz(s)];
        }
        for (int s = 0; s < S; ++s) {
            const float a = std::log(std::max(prob(i, s), t));
            scores[sz(s)][sz(i)] = a - b[sz(s)] + ln2 + c;
        }
    }
    for (int s = 0; s < S; ++s) {
        int positives = 0;
        for (int i = 0; i < N; ++i) {
            if (prob(i, s) > 0.5F && scores[sz(s)][sz(i)] > 0) {
                ++positives;
            }
        }
        for (int i = 0; i < N; ++i) {
            float& score = scores[sz(s)][sz(i)];
            // Frames without speech always go. Overlapped speech, with a score of 0 or less, goes
            // only when the speaker has enough clear frames, so a rarely heard speaker keeps some.
            if (!(prob(i, s) > 0.5F) || (score <= 0 && positives >= positiveFloor)) {
                score = minusInfinity;
            }
        }
        // Frames from index L on were appended last; the bonus favours recent speech over equally
        // good older frames.
        for (int i = L; i < N; ++i) {
            scores[sz(s)][sz(i)] += config_.scoresBoostLatest;
        }
    }
    if (S > 0) {
        // The second call ranks the scores already raised by the first, so a frame picked by both
        // gains 3 ln 2, about 2.08.
        SpeakerCacheSelection::boostTop(scores, N, strongCount, twoLn2);
        SpeakerCacheSelection::boostTop(scores, N, weakCount, ln2);
    }
    const auto slots = SpeakerCacheSelection::selectSlots(scores, N, sil, L);

    std::vector<float> cache;
    cache.reserve(sz(L) * sz(D));
    std::vector<float> newPreds;
    newPreds.reserve(sz(L) * sz(S));
    // Embedding and probabilities are copied from the same frame, so the rows stay paired. A frame
    // chosen for two speakers is copied twice.
    for (const auto& slot : slots) {
        if (!slot) {
            cache.insert(cache.end(), state.meanSilenceEmbedding.begin(),
                         state.meanSilenceEmbedding.end());
            newPreds.insert(newPreds.end(), sz(S), 0.0F);
            continue;
        }
        const auto from = state.spkcache.begin() + *slot * D;
        cache.insert(cache.end(), from, from + D);
        const auto predsFrom = cachePreds.begin() + *slot * S;
        newPreds.insert(newPreds.end(), predsFrom, predsFrom + S);
    }
    // Replaced only after the loop, because cachePreds refers to the vector inside the state.
    state.spkcache = std::move(cache);
    state.spkcachePreds = std::move(newPreds);
    state.spkcacheLength = L;
}

} // namespace pelnor::speech

/*
 * Chooses which frames the compressed speaker cache keeps, working only on scores and indices.
 * boostTop first raises each speaker's best frames so that no speaker is crowded out easily;
 * selectSlots then ranks all speakers together and returns one entry per cache slot, where an
 * empty entry means silence.
 */
#include "diarization/SpeakerCacheSelection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace pelnor::speech::SpeakerCacheSelection {

namespace {

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

std::size_t sz(long long value) {
    return static_cast<std::size_t>(value);
}

// The indices of the best `count` scores, highest first; on equal scores the lower index.
std::vector<int> topIndices(const std::vector<float>& scores, std::size_t count) {
    std::vector<int> order(scores.size());
    std::iota(order.begin(), order.end(), 0);
    count = std::min(count, order.size());
    // Scores must not be NaN, which would break the ordering that partial_sort requires. The tie
    // on the index makes the result repeatable.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count),
                      order.end(), [&](int a, int b) {
                          const float sa = scores[sz(a)];
                          const float sb = scores[sz(b)];
                          return sa > sb || (sa == sb && a < b);
                      });
    order.resize(count);
    return order;
}

} // namespace

void boostTop(std::vector<std::vector<float>>& scores, int frames, int count, float amount) {
    if (frames <= 0 || count <= 0) {
        return;
    }
    for (auto& speaker : scores) {
        const std::vector<float> real(speaker.begin(), speaker.begin() + frames);
        // The ranking is finished before the first score changes, so a boost cannot affect who is
        // picked.
        for (int i : topIndices(real, sz(std::min(count, frames)))) {
            if (real[sz(i)] != minusInfinity) {
                speaker[sz(i)] += amount;
            }
        }
    }
}

std::vector<std::optional<int>> selectSlots(const std::vector<std::vector<float>>& scores,
                                            int frames, int silenceFrames, int cacheLen) {
    const int total = frames + silenceFrames;
    std::vector<float> flat;
    flat.reserve(scores.size() * sz(total));
    for (const auto& speaker : scores) {
        for (int i = 0; i < total; ++i) {
            // Infinite scores put the silence slots ahead of every real frame.
            flat.push_back(i < frames ? speaker[sz(i)] : std::numeric_limits<float>::infinity());
        }
    }
    const auto kept = topIndices(flat, std::min(flat.size(), sz(cacheLen)));
    std::vector<long long> numbers;
    for (int index : kept) {
        // Barred frames can be among the best when too few others exist; dropping them leaves
        // slots for silence.
        if (flat[sz(index)] != minusInfinity) {
            numbers.push_back(index);
        }
    }
    // Index order groups the slots by speaker, then by time.
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::optional<int>> slots;
    slots.reserve(sz(cacheLen));
    for (long long number : numbers) {
        // With 5 frames and 1 silence slot, total is 6: number 8 is frame 2 of the second speaker,
        // and 11 gives 5, a silence slot.
        const auto frame = static_cast<int>(number % total);
        slots.push_back(frame < frames ? std::optional<int>(frame) : std::nullopt);
    }
    // Empty slots sort last.
    slots.resize(sz(cacheLen), std::nullopt);
    return slots;
}

} // namespace pelnor::speech::SpeakerCacheSelection

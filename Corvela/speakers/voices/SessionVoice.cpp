/*
 * Collects a speaker's vectors up to a cap and turns them into one direction. The first vector
 * fixes the length: add() and absorb() compare later ones with it, and centroid() sizes its sum by
 * it. Vectors are summed as they come, so one with a larger norm weighs more.
 */
#include "speakers/voices/SessionVoice.h"

#include <algorithm>
#include <cmath>

namespace corvela {

void SessionVoice::add(const std::vector<float>& window, double windowSeconds) {
    if (windows.size() >= maxWindows || window.empty() ||
        (!windows.empty() && window.size() != windows.front().size())) {
        return;
    }
    windows.push_back(window);
    seconds += windowSeconds;
}

void SessionVoice::absorb(const std::vector<std::vector<float>>& others, double otherSeconds) {
    // The subtraction is unsigned: without the test, a list above the cap would wrap to a huge
    // room.
    const std::size_t room = windows.size() >= maxWindows ? 0 : maxWindows - windows.size();
    const std::size_t considered = std::min(others.size(), room);
    for (std::size_t i = 0; i < considered; ++i) {
        if (windows.empty() || others[i].size() == windows.front().size()) {
            windows.push_back(others[i]);
        }
    }
    seconds += otherSeconds;
}

std::optional<std::vector<float>> SessionVoice::centroid() const {
    if (windows.empty() || windows.front().empty()) {
        return std::nullopt;
    }
    std::vector<float> sum(windows.front().size(), 0.0f);
    for (const auto& window : windows) {
        if (window.size() != sum.size()) {
            continue;
        }
        for (std::size_t i = 0; i < sum.size(); ++i) {
            sum[i] += window[i];
        }
    }
    float squares = 0;
    for (float value : sum) {
        squares += value * value;
    }
    // Vectors that cancel out, such as {1, 0} and {−1, 0}, leave no direction to scale.
    if (!(squares > 0)) {
        return std::nullopt;
    }
    const float norm = std::sqrt(squares);
    for (float& value : sum) {
        value /= norm;
    }
    return sum;
}

} // namespace corvela

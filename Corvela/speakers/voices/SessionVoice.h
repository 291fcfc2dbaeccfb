#pragma once

#include <optional>
#include <vector>

namespace corvela {

// The voice vectors that one speaker produced during the running session, at most 60,
// with the seconds of speech they stand for. A plain value that the session controller
// keeps per speaker on the main thread; nothing here fails, vectors that do not fit are
// ignored.
struct SessionVoice {
    static constexpr std::size_t maxWindows = 60;

    std::vector<std::vector<float>> windows; // oldest first
    double seconds = 0;

    bool operator==(const SessionVoice&) const = default;

    // Adds one vector and its seconds, unless the voice is full, the vector empty or of
    // another length than the first.
    void add(const std::vector<float>& window, double seconds);
    // Joins another voice of the same person: as many of its vectors as there is room for
    // (those of another length are skipped but use up room); the seconds always count.
    void absorb(const std::vector<std::vector<float>>& others, double seconds);
    // The unit-length mean direction of the vectors as long as the first, or nullopt.
    [[nodiscard]] std::optional<std::vector<float>> centroid() const;
};

} // namespace corvela

#pragma once

#include <cstddef>
#include <stdexcept>

namespace pelnor::speech {

// A prediction matrix whose value count is not a multiple of the speaker count.
class DiarizerTimelineError : public std::runtime_error {
public:
    enum class Kind { misalignedFinalizedPredictions, misalignedTentativePredictions };

    DiarizerTimelineError(Kind kind, std::size_t count, int speakers);

    Kind kind() const { return kind_; }
    std::size_t count() const { return count_; }
    int speakers() const { return speakers_; }

private:
    Kind kind_;
    std::size_t count_;
    int speakers_;
};

} // namespace pelnor::speech

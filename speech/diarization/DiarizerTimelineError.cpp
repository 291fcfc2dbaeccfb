/*
 * Builds the exception for misaligned predictions, with a message such as "The number of finalized
 * predictions (7) isn't a multiple of the speaker count (4)."
 */
#include "diarization/DiarizerTimelineError.h"

#include <string>

namespace pelnor::speech {

namespace {

std::string describe(DiarizerTimelineError::Kind kind, std::size_t count, int speakers) {
    const char* which = kind == DiarizerTimelineError::Kind::misalignedFinalizedPredictions
                            ? "finalized"
                            : "tentative";
    return std::string("The number of ") + which + " predictions (" + std::to_string(count) +
           ") isn't a multiple of the speaker count (" + std::to_string(speakers) + ").";
}

} // namespace

// The base class is built before kind_, count_ and speakers_, so describe works from the
// parameters.
DiarizerTimelineError::DiarizerTimelineError(Kind kind, std::size_t count, int speakers)
    : std::runtime_error(describe(kind, count, speakers)), kind_(kind), count_(count),
      speakers_(speakers) {}

} // namespace pelnor::speech

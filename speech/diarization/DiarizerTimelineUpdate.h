#pragma once

#include "diarization/DiarizerChunkResult.h"
#include "diarization/DiarizerSegment.h"

#include <vector>

namespace pelnor::speech {

// The result of one timeline step: the segments it finalized, every tentative segment after
// it, and the chunk that was applied. A value type.
struct DiarizerTimelineUpdate {
    std::vector<DiarizerSegment> finalizedSegments;
    std::vector<DiarizerSegment> tentativeSegments;
    DiarizerChunkResult chunkResult;
};

} // namespace pelnor::speech

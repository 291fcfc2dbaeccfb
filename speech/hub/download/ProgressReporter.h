#pragma once

#include "hub/download/DownloadProgress.h"

#include <cstdint>

namespace pelnor::speech {

// The caller's progress handler and the share of the whole job that downloading covers;
// reported fractions are scaled by that share.
struct ProgressReporter {
    ProgressHandler handler;
    double downloadPhaseWeight = 1.0;

    // The progress of one file of a sequential download: the bytes of the current file so far
    // and the totals of the job. Nothing when totalBytes is below 1; keeps no maximum.
    void reportBytes(std::int64_t bytes, std::int64_t completedBytes, std::int64_t totalBytes,
                     int completedFiles, int totalFiles) const;
};

} // namespace pelnor::speech

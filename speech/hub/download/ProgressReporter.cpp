/*
 * Turns byte counts into a weighted overall fraction for the handler, staying silent when the
 * total size is unknown or zero.
 */
#include "hub/download/ProgressReporter.h"

#include <algorithm>

namespace pelnor::speech {

void ProgressReporter::reportBytes(std::int64_t bytes, std::int64_t completedBytes,
                                   std::int64_t totalBytes, int completedFiles,
                                   int totalFiles) const {
    if (totalBytes < 1) {
        return;
    }
    // 300 completed plus 200 current bytes of 1000 give 0.5; overshoot is capped at 1.
    double ratio = totalFiles < 1 ? 1.0
                                  : std::min(1.0, static_cast<double>(completedBytes + bytes) /
                                                      static_cast<double>(totalBytes));
    if (handler) {
        handler(
            {downloadPhaseWeight * ratio, DownloadPhase::downloading(completedFiles, totalFiles)});
    }
}

} // namespace pelnor::speech

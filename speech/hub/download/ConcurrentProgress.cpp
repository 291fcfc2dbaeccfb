/*
 * Turns byte reports from parallel file transfers into one rising fraction for the progress
 * handler. Transfers overwrite their own in-flight count, finishing moves a file into the
 * completed totals, and both paths publish under the same mutex.
 */
#include "hub/download/ConcurrentProgress.h"

#include <algorithm>

namespace pelnor::speech {

ConcurrentProgress::ConcurrentProgress(ProgressReporter reporter, std::int64_t totalBytes,
                                       int totalFiles)
    : reporter_(std::move(reporter)), totalBytes_(totalBytes), totalFiles_(totalFiles) {}

void ConcurrentProgress::fileProgress(int index, std::int64_t bytesWritten) {
    if (totalBytes_ <= 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    state_.inFlightBytes[index] = bytesWritten;
    publish(state_.completedFiles);
}

int ConcurrentProgress::fileFinished(int index, std::int64_t bytes) {
    std::lock_guard lock(mutex_);
    // The in-flight entry goes before the listed size is added, or the file would count twice. A
    // progress report for this index must not follow.
    state_.inFlightBytes.erase(index);
    // A negative size counts as 0 and so can't lower the sum.
    state_.completedBytes += std::max<std::int64_t>(bytes, 0);
    state_.completedFiles += 1;
    publish(state_.completedFiles);
    return state_.completedFiles;
}

void ConcurrentProgress::publish(int completedFiles) {
    std::int64_t inFlight = 0;
    for (const auto& [index, bytes] : state_.inFlightBytes) {
        inFlight += bytes;
    }
    double ratio;
    if (totalFiles_ < 1) {
        ratio = 1.0;
    } else if (totalBytes_ >= 1) {
        // With 1000 total bytes, 400 completed and 100 in flight, the ratio is 0.5.
        ratio = static_cast<double>(state_.completedBytes + inFlight) /
                static_cast<double>(totalBytes_);
    } else {
        ratio = static_cast<double>(completedFiles) / static_cast<double>(totalFiles_);
    }
    ratio = std::min(ratio, 1.0);
    // Keeping the maximum hides a drop, such as a transfer that starts again from 0.
    state_.maxFraction = std::max(state_.maxFraction, reporter_.downloadPhaseWeight * ratio);
    if (reporter_.handler) {
        reporter_.handler(
            {state_.maxFraction, DownloadPhase::downloading(completedFiles, totalFiles_)});
    }
}

} // namespace pelnor::speech

#pragma once

#include "hub/download/ProgressReporter.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace pelnor::speech {

// Merges the byte counts of files fetched at the same time into one fraction that never goes
// back. Shared by all file tasks of one download and safe from any thread; the handler is
// called with the lock held, so its calls never overlap and follow the counter changes.
class ConcurrentProgress {
public:
    // totalBytes: the sum of the files' sizes (negative sizes counted as 0).
    ConcurrentProgress(ProgressReporter reporter, std::int64_t totalBytes, int totalFiles);

    // A file's transfer reports the bytes written so far; ignored when totalBytes is not
    // positive.
    void fileProgress(int index, std::int64_t bytesWritten);
    // A file is done (downloaded, created empty or found present); `bytes` is its listed
    // size. Returns the new count of finished files.
    int fileFinished(int index, std::int64_t bytes);

private:
    struct Counters {
        std::map<int, std::int64_t> inFlightBytes;
        std::int64_t completedBytes = 0;
        int completedFiles = 0;
        double maxFraction = 0;
    };

    void publish(int completedFiles);

    std::mutex mutex_;
    Counters state_;
    ProgressReporter reporter_;
    std::int64_t totalBytes_;
    int totalFiles_;
};

} // namespace pelnor::speech

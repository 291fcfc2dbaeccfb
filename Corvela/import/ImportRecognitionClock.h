#pragma once

#include "import/ImportPipeline.h"

#include <chrono>
#include <mutex>

namespace corvela {

// The recognition stage's progress clock, shared by the stage, its feeding thread and its
// event task. Every field is read and written under `lock`, which is never held across a
// wait. `fed` is written by the feeding thread only, `recognized` by the event task only.
class ImportPipeline::Clock {
public:
    using Time = std::chrono::system_clock::time_point;

    explicit Clock(Time now) : lastFinal(now), lastEvent(now) {}

    std::mutex lock;
    double fed = 0;        // end of the last block handed to the recognizer, seconds
    double recognized = 0; // furthest end of a final result, seconds; only grows
    Time lastFinal;        // the last final result, or the last lead granted
    double extra = 0;      // lead granted over `recognized` beyond the 40 s
    Time lastEvent;        // the last event of any kind
};

} // namespace corvela

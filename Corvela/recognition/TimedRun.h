#pragma once

#include <QString>

namespace corvela {

// One timed piece of a final line: seconds from the recognizer's first sample.
struct TimedRun {
    QString text;
    double start = 0;
    double end = 0;

    bool operator==(const TimedRun&) const = default;
};

} // namespace corvela

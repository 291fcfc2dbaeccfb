#pragma once

#include "platform/speechanalyzer/AudioTimeRange.h"

#include <QString>

#include <optional>

namespace corvela {

// One run of a result's text, with the audio it came from when the analyzer reports times.
struct TranscriptionRun {
    QString text;
    std::optional<AudioTimeRange> range;

    bool operator==(const TranscriptionRun&) const = default;
};

} // namespace corvela

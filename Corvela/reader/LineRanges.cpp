/*
 * Turns the times of transcript lines into stretches of the recording, padded a little on both
 * sides, and finds the line for a playback time.
 */
#include "reader/LineRanges.h"

#include <algorithm>

namespace corvela {

LineRanges::Ranges LineRanges::of(const TranscriptRecord& record) {
    Ranges ranges(record.lines.size());
    if (!record.audioSpans || record.audioSpans->empty()) {
        return ranges;
    }
    const auto& spans = *record.audioSpans;
    const bool spoken = record.spokenTimes.value_or(false);
    for (std::size_t j = 0; j < record.lines.size(); ++j) {
        const TranscriptRecord::Line& line = record.lines[j];
        double start = 0;
        if (line.s) {
            // With s = 12 and t = 15, a spoken record covers 11.7 to 15.3 and any other 11 to
            // 15.2, before the mapping to recording time.
            start = std::max(*line.s - (spoken ? 0.3 : 1.0), 0.0);
        } else if (j == 0) {
            start = std::max(line.t - 20, 0.0);
        } else {
            start = record.lines[j - 1].t;
        }
        // The smaller value keeps the start from lying after the line's end.
        const double lo =
            TranscriptRecord::AudioSpan::recordingTime(spans, std::min(line.t, start));
        const double hi = std::max(
            TranscriptRecord::AudioSpan::recordingTime(spans, line.t + (spoken ? 0.3 : 0.2)),
            lo + 0.3);
        ranges[j] = Range{lo, hi};
    }
    return ranges;
}

std::optional<int> LineRanges::lineAt(const Ranges& ranges, double t) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i] && t < ranges[i]->hi) {
            // The first range ending after t decides alone: with 0 to 5 and 7 to 9, t = 6 lies in
            // the gap and gives no line.
            return t >= ranges[i]->lo ? std::optional(static_cast<int>(i)) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace corvela

#pragma once

#include "records/TranscriptRecord.h"

#include <optional>
#include <vector>

namespace corvela {

// Where each transcript line lies in a record's kept recording, and which line lies under
// the playhead. Pure functions, any thread.
struct LineRanges {
    // A closed stretch of the recording, in seconds.
    struct Range {
        double lo = 0;
        double hi = 0;
        bool operator==(const Range&) const = default;
    };
    using Ranges = std::vector<std::optional<Range>>;

    // One range per line, in line order: from a little before the line's speech began (the
    // line before's end when its start is unknown) to a little after it ended, at least
    // 0.3 s long. A record without audio spans gives lines without ranges.
    [[nodiscard]] static Ranges of(const TranscriptRecord& record);

    // The line under recording time `t`: the first line with a range whose end lies after
    // `t`, when `t` is not before its start. At a shared boundary the later line wins, where
    // ranges overlap the earlier one.
    [[nodiscard]] static std::optional<int> lineAt(const Ranges& ranges, double t);
};

} // namespace corvela

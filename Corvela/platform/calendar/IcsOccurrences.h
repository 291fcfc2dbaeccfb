#pragma once

#include <libical/ical.h>

#include <cstddef>
#include <ctime>
#include <functional>

namespace corvela {

// The occurrences of one VEVENT that overlap [from, to): its DTSTART, each RRULE and each
// RDATE, less EXDATE and EXRULE, as libical's own expansion gives them. Unlike that one it
// never walks a rule from its start when the rule can jump to the window (a COUNT of a rule
// without BY parts is turned into the UNTIL it means, so it jumps too), steps each rule at
// most `kMaxRuleSteps` times and gives at most `kMaxOccurrences` occurrences, so that an
// event that repeats every second for ever costs a bounded time; what lies beyond the bound
// is left out. Any thread; libical is not to be used by two threads at once.
class IcsOccurrences {
public:
    static constexpr std::size_t kMaxRuleSteps = 50'000;
    static constexpr std::size_t kMaxOccurrences = 1'000;

    using Add = std::function<void(const icaltime_span& span)>;

    static void expand(icalcomponent* event, std::time_t from, std::time_t to, const Add& add);
};

} // namespace corvela

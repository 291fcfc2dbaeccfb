#include "platform/calendar/IcsOccurrences.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace corvela {
namespace {

struct IteratorFree {
    void operator()(icalrecur_iterator* iterator) const { icalrecur_iterator_free(iterator); }
};

std::time_t startOf(const icaltimetype& time) {
    return icaltime_as_timet_with_zone(time,
                                       time.zone ? time.zone : icaltimezone_get_utc_timezone());
}

bool hasByParts(const icalrecurrencetype& rule) {
    const short* parts[] = {rule.by_second,  rule.by_minute,    rule.by_hour,
                            rule.by_day,     rule.by_month_day, rule.by_year_day,
                            rule.by_week_no, rule.by_month,     rule.by_set_pos};
    for (const short* part : parts) {
        if (part[0] != ICAL_RECURRENCE_ARRAY_MAX) {
            return true;
        }
    }
    return false;
}

// A counted rule that steps by a fixed length (no BY parts) ends at an occurrence that can be
// computed: its COUNT as that UNTIL lets the rule jump to the window, however many steps lie
// before it. None for any other rule.
std::optional<icalrecurrencetype> asUntil(icalrecurrencetype rule, const icaltimetype& dtstart) {
    if (rule.count <= 0 || hasByParts(rule)) {
        return std::nullopt;
    }
    std::int64_t unit = 0;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        unit = 1;
        break;
    case ICAL_MINUTELY_RECURRENCE:
        unit = 60;
        break;
    case ICAL_HOURLY_RECURRENCE:
        unit = 3600;
        break;
    case ICAL_DAILY_RECURRENCE:
        unit = 86'400;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        unit = 7 * 86'400;
        break;
    default:
        return std::nullopt;
    }
    // DTSTART is the first of the counted occurrences. Adding days and seconds to the local
    // fields is how the rule itself steps, so the last one keeps its local time across DST.
    const std::int64_t span =
        static_cast<std::int64_t>(rule.count - 1) * std::max<std::int64_t>(rule.interval, 1) * unit;
    rule.count = 0;
    // A count that runs for thousands of years is a rule without end for any window.
    constexpr std::int64_t kEndlessDays = 3'000'000;
    if (span / 86'400 > kEndlessDays) {
        rule.until = icaltime_null_time();
        return rule;
    }
    icaltimetype last = dtstart;
    icaltime_adjust(&last, static_cast<int>(span / 86'400), 0, 0, static_cast<int>(span % 86'400));
    rule.until = last;
    return rule;
}

} // namespace

void IcsOccurrences::expand(icalcomponent* event, std::time_t from, std::time_t to,
                            const Add& add) {
    icaltimetype dtstart = icalcomponent_get_dtstart(event);
    if (icaltime_is_null_time(dtstart)) {
        return;
    }
    const icaltime_span base = icaltime_span_new(dtstart, icalcomponent_get_dtend(event), 1);
    const std::time_t duration = base.end - base.start;
    icaltime_span window{from, to, 0};
    std::size_t given = 0;
    // False once the bound is reached.
    auto offer = [&](std::time_t start) {
        icaltime_span span{start, start + duration, 0};
        if (icaltime_span_overlaps(&span, &window) != 0) {
            add(span);
            ++given;
        }
        return given < kMaxOccurrences;
    };

    if (icalproperty_recurrence_is_excluded(event, &dtstart, &dtstart) == 0 && !offer(base.start)) {
        return;
    }
    for (icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); rule;
         rule = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
        if (const auto until = asUntil(recurrence, dtstart)) {
            recurrence = *until;
        }
        std::unique_ptr<icalrecur_iterator, IteratorFree> steps(
            icalrecur_iterator_new(recurrence, dtstart));
        if (!steps) {
            continue;
        }
        // A rule still counted must be walked from its start to be counted; any other jumps
        // to the window, less one duration so that an occurrence running into it is kept.
        if (recurrence.count == 0) {
            icalrecur_iterator_set_start(
                steps.get(),
                icaltime_from_timet_with_zone(from - duration, 0, icaltimezone_get_utc_timezone()));
        }
        for (std::size_t step = 0; step < kMaxRuleSteps; ++step) {
            icaltimetype next = icalrecur_iterator_next(steps.get());
            if (icaltime_is_null_time(next)) {
                break;
            }
            if (icaltime_compare(next, dtstart) == 0 ||
                icalproperty_recurrence_is_excluded(event, &dtstart, &next) != 0) {
                continue;
            }
            const std::time_t start = startOf(next);
            if (start >= to) {
                break;
            }
            if (!offer(start)) {
                return;
            }
        }
    }
    for (icalproperty* date = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); date;
         date = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
        icaldatetimeperiodtype period = icalproperty_get_rdate(date);
        if (icaltime_is_null_time(period.time) ||
            icalproperty_recurrence_is_excluded(event, &dtstart, &period.time) != 0) {
            continue;
        }
        if (!offer(startOf(period.time))) {
            return;
        }
    }
}

} // namespace corvela

#include "platform/calendar/IcsOccurrences.h"

#include <memory>

namespace corvela {
namespace {

struct IteratorFree {
    void operator()(icalrecur_iterator* iterator) const { icalrecur_iterator_free(iterator); }
};

std::time_t startOf(const icaltimetype& time) {
    return icaltime_as_timet_with_zone(time,
                                       time.zone ? time.zone : icaltimezone_get_utc_timezone());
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
        const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
        std::unique_ptr<icalrecur_iterator, IteratorFree> steps(
            icalrecur_iterator_new(recurrence, dtstart));
        if (!steps) {
            continue;
        }
        // A rule with a count must be walked from its start to be counted; any other jumps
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

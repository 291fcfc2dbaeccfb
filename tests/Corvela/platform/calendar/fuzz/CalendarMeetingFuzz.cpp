// Fuzz target of the calendar's meetings and their attendees: any bytes are one event as a
// calendar file may give it (flags, times anywhere on the clock's range, the current user's
// answer, attendees with any names), made into the meeting the calendar context lists and the
// attendee line a recognizer's or a language model's context gets.
#include "library/AttendeeNames.h"
#include "platform/calendar/CalendarMeeting.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using corvela::AttendeeNames;
using corvela::CalendarEvent;
using corvela::CalendarMeeting;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "calendar meeting fuzz: %s\n", what);
        std::abort();
    }
}

// The input's bytes taken from the front, zeros once it is used up.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;

    std::uint8_t byte() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
    std::int64_t number() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value = value << 8 | byte();
        }
        return static_cast<std::int64_t>(value);
    }
    // Text up to the next line break, or the rest.
    QString line() {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, '\n', size));
        const std::size_t length = end ? static_cast<std::size_t>(end - data) : size;
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
        data += length;
        size -= length;
        byte();
        return text;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    using Clock = std::chrono::system_clock;
    CalendarEvent event;
    const std::uint8_t flags = in.byte();
    event.isAllDay = (flags & 1) != 0;
    event.isCancelled = (flags & 2) != 0;
    if ((flags & 4) == 0) {
        event.start = Clock::time_point(Clock::duration(in.number()));
    }
    if ((flags & 8) == 0) {
        event.end = Clock::time_point(Clock::duration(in.number()));
    }
    event.identifier = in.line();
    event.title = in.line();
    while (in.size > 0) {
        const std::uint8_t kind = in.byte();
        event.attendees.push_back(
            {.name = in.line(),
             .isCurrentUser = (kind & 1) != 0,
             .isRoomOrResource = (kind & 2) != 0,
             .status = static_cast<CalendarEvent::Participation>((kind >> 2) % 8),
             .isChair = (kind & 32) != 0});
    }

    const auto meeting = CalendarMeeting::fromEvent(event);
    if (!meeting) {
        check(event.isAllDay || event.isCancelled || !event.start || !event.end,
              "a timed event gives no meeting");
        return 0;
    }
    check(meeting->answer >= 0 && meeting->answer <= 2, "an answer out of its range");
    check(meeting->id.contains(u'@'), "a meeting id without its start");
    for (const QString& name : meeting->attendees) {
        check(!name.isEmpty() && !name.contains(u'@'), "an address among the attendees");
    }
    for (const bool chinese : {false, true}) {
        const QString line = AttendeeNames::attendeesLine(meeting->attendees, chinese);
        check(line.isEmpty() || line.startsWith(chinese ? QStringLiteral("参会人：")
                                                        : QStringLiteral("Attendees: ")),
              "an attendee line without its label");
    }
    for (const QString& name : meeting->attendees) {
        (void)AttendeeNames::cleanedPersonName(name);
    }
    return 0;
}

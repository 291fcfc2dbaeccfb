/*
 * Reads .ics files with libical and turns their VEVENT components into CalendarEvent occurrences
 * for a time window. events() gathers the file list and the user's addresses, then passes copies
 * of both to readEvents on a worker thread. For each file, readEvents first notes which
 * occurrences have a component of their own, then expands the components through IcsOccurrences.
 * addOccurrence receives each span found, drops the replaced ones and fills in the rest. One mutex
 * guards the whole read, so overlapping calls take turns.
 */
#include "platform/calendar/IcsCalendarStore.h"

#include "platform/calendar/IcsOccurrences.h"
#include "runtime/EngineLibrary.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <libical/ical.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace corvela {
namespace {

using Clock = std::chrono::system_clock;

// Freeing a component frees its subcomponents too, so pointers to events inside a parsed file are
// valid only while its root lives.
struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};

// A missing or unlisted PARTSTAT gives Unknown, not Pending; CalendarMeeting::fromEvent treats the
// two alike.
CalendarEvent::Participation participation(icalproperty* attendee) {
    icalparameter* parameter = icalproperty_get_first_parameter(attendee, ICAL_PARTSTAT_PARAMETER);
    if (!parameter) {
        return CalendarEvent::Participation::Unknown;
    }
    switch (icalparameter_get_partstat(parameter)) {
    case ICAL_PARTSTAT_NEEDSACTION:
        return CalendarEvent::Participation::Pending;
    case ICAL_PARTSTAT_ACCEPTED:
        return CalendarEvent::Participation::Accepted;
    case ICAL_PARTSTAT_DECLINED:
        return CalendarEvent::Participation::Declined;
    case ICAL_PARTSTAT_TENTATIVE:
        return CalendarEvent::Participation::Tentative;
    case ICAL_PARTSTAT_DELEGATED:
        return CalendarEvent::Participation::Delegated;
    case ICAL_PARTSTAT_COMPLETED:
        return CalendarEvent::Participation::Completed;
    case ICAL_PARTSTAT_INPROCESS:
        return CalendarEvent::Participation::InProcess;
    default:
        return CalendarEvent::Participation::Unknown;
    }
}

// Lower case here matches the lower case that events() gives the user's own addresses, so a plain
// comparison of the two ignores case.
QString address(icalproperty* attendee) {
    QString value = QString::fromUtf8(icalproperty_get_attendee(attendee));
    if (value.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) {
        value = value.mid(7);
    }
    return value.toLower();
}

// What addOccurrence needs besides the span. The pointers are borrowed and must stay valid until
// the expansion of this event returns.
struct Expansion {
    icalcomponent* event;
    const QStringList* own;
    // Starts of the occurrences that a component of their own moves, changes or cancels.
    const std::set<time_t>* replaced;
    std::vector<CalendarEvent>* out;
};

// The start of an occurrence as the recurrence expansion counts it.
time_t occurrenceStart(const icaltimetype& time) {
    return icaltime_span_new(time, time, 1).start;
}

// The RECURRENCE-ID of a component that replaces one occurrence of a repeating event.
std::optional<time_t> replacedStart(icalcomponent* event) {
    icalproperty* id = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
    if (!id) {
        return std::nullopt;
    }
    return occurrenceStart(icalproperty_get_datetime_with_component(id, event));
}

// A time the clock cannot hold (it counts nanoseconds, so past 2262) is none, not a wrap.
std::optional<Clock::time_point> clockTime(time_t time) {
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    // Compared in whole seconds and kept one second inside either limit, so that the conversion to
    // the clock's finer unit cannot overflow.
    if (time < duration_cast<seconds>(Clock::time_point::min().time_since_epoch()).count() + 1 ||
        time > duration_cast<seconds>(Clock::time_point::max().time_since_epoch()).count() - 1) {
        return std::nullopt;
    }
    return Clock::from_time_t(time);
}

void addOccurrence(icalcomponent* event, const icaltime_span* span, Expansion* expansion) {
    // The match is to the exact second. If a weekly event has an override whose RECURRENCE-ID
    // names the second week, that week is dropped here and the override's own component supplies
    // it, possibly at another time.
    if (expansion->replaced && expansion->replaced->contains(span->start)) {
        return;
    }
    const auto begins = clockTime(span->start);
    const auto ends = clockTime(span->end);
    if (!begins || !ends) {
        return;
    }
    CalendarEvent occurrence;
    occurrence.identifier = QString::fromUtf8(icalcomponent_get_uid(event));
    occurrence.title = QString::fromUtf8(icalcomponent_get_summary(event));
    // DTSTART is read just for its date-only flag. In a repeating event it names the first
    // occurrence, so the times must come from the span.
    const icaltimetype start = icalcomponent_get_dtstart(event);
    occurrence.isAllDay = start.is_date != 0;
    // A cancelled occurrence is still handed out, with its flag set; CalendarMeeting::fromEvent is
    // what filters it.
    occurrence.isCancelled = icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
    occurrence.start = begins;
    occurrence.end = ends;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        CalendarEvent::Attendee attendee;
        // Without a CN the name stays empty, and CalendarMeeting::fromEvent then leaves the
        // attendee out of its list.
        if (icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER)) {
            attendee.name = QString::fromUtf8(icalparameter_get_cn(cn));
        }
        attendee.isCurrentUser = expansion->own->contains(address(p));
        if (icalparameter* type = icalproperty_get_first_parameter(p, ICAL_CUTYPE_PARAMETER)) {
            const auto cutype = icalparameter_get_cutype(type);
            attendee.isRoomOrResource =
                cutype == ICAL_CUTYPE_ROOM || cutype == ICAL_CUTYPE_RESOURCE;
        }
        if (icalparameter* role = icalproperty_get_first_parameter(p, ICAL_ROLE_PARAMETER)) {
            attendee.isChair = icalparameter_get_role(role) == ICAL_ROLE_CHAIR;
        }
        attendee.status = participation(p);
        occurrence.attendees.push_back(std::move(attendee));
    }
    expansion->out->push_back(std::move(occurrence));
}

// A folder gives the .ics files directly inside it, in name order, without going into subfolders.
// A path that names a file is taken whatever its suffix, and a path that does not exist adds
// nothing.
QStringList icsFiles(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            for (const QFileInfo& entry :
                 QDir(path).entryInfoList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
                files << entry.filePath();
            }
        } else if (info.isFile()) {
            files << info.filePath();
        }
    }
    return files;
}

// The file's text without its lines that hold a NUL byte, which would end libical's reading
// of the whole file there: a bad byte costs its line (and so at worst its event).
QByteArray withoutNulLines(const QByteArray& text) {
    if (!text.contains('\0')) {
        return text;
    }
    QByteArray kept;
    kept.reserve(text.size());
    // Splitting removes the newlines, so each kept line gets one back. Lines A, B and C with a NUL
    // in B come out as A and C, both ending in a newline.
    for (const QByteArray& line : text.split('\n')) {
        if (!line.contains('\0')) {
            kept += line;
            kept += '\n';
        }
    }
    return kept;
}

std::vector<CalendarEvent> readEvents(const QStringList& files, const QStringList& own,
                                      Clock::time_point from, Clock::time_point to) {
    // libical keeps state of its own (time zones, its error number): one reader at a time.
    static std::mutex libical;
    // Held until the function returns, file reading included, so a second call blocks its worker
    // thread until the first is done.
    std::lock_guard lock(libical);
    std::vector<CalendarEvent> out;
    // Without libical no file can be read: no events, as with no calendar.
    if (pelnor::EngineLibrary::open(PELNOR_ICAL_LIBRARY)) {
        // Reached when the library fails to open: the result of open() tests true for a failure,
        // not for success.
        return out;
    }
    const std::time_t begin = Clock::to_time_t(from);
    const std::time_t finish = Clock::to_time_t(to);
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = withoutNulLines(file.readAll());
        // Owns the parsed tree for this pass of the loop; whatever goes into `out` must be copied
        // from it before the pass ends.
        std::unique_ptr<icalcomponent, ComponentFree> root(
            icalparser_parse_string(text.constData()));
        if (!root) {
            continue;
        }
        std::vector<icalcomponent*> components;
        // A file may hold a bare VEVENT with no calendar around it; the root is then itself the
        // event.
        if (icalcomponent_isa(root.get()) == ICAL_VEVENT_COMPONENT) {
            components.push_back(root.get());
        }
        for (icalcomponent* event =
                 icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
             event; event = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
            components.push_back(event);
        }
        // Replaced starts by UID, for this file alone: an override in another file does not affect
        // a series here. The map is filled completely before any expansion, because an override
        // may stand before or after its series, and because the expansions below point into it.
        std::map<QString, std::set<time_t>> replaced;
        for (icalcomponent* event : components) {
            if (const auto start = replacedStart(event)) {
                replaced[QString::fromUtf8(icalcomponent_get_uid(event))].insert(*start);
            }
        }
        for (icalcomponent* event : components) {
            // A repeating event leaves out the occurrences that their own components replace.
            const auto found = replacedStart(event)
                                   ? replaced.end()
                                   : replaced.find(QString::fromUtf8(icalcomponent_get_uid(event)));
            // An override gets no replaced set. One that changes just the title keeps its original
            // start, so checking it against the set would drop it by its own entry.
            Expansion expansion{event, &own, found != replaced.end() ? &found->second : nullptr,
                                &out};
            IcsOccurrences::expand(event, begin, finish, [&](const icaltime_span& span) {
                addOccurrence(event, &span, &expansion);
            });
        }
    }
    // Occurrences stand file by file and component by component, not sorted by time.
    return out;
}

} // namespace

// The callbacks are stored without being called; both must hold a function by the time access() or
// events() runs.
IcsCalendarStore::IcsCalendarStore(Paths paths, Addresses ownAddresses)
    : paths_(std::move(paths)), ownAddresses_(std::move(ownAddresses)) {}

// Looks for files without opening them, so a file that cannot be parsed still counts as access. A
// folder with no .ics file in it gives NotConnected.
CalendarStore::Access IcsCalendarStore::access() const {
    return icsFiles(paths_()).isEmpty() ? Access::NotConnected : Access::FullAccess;
}

// access() never returns NotDetermined here, so there is nothing to ask.
QCoro::Task<> IcsCalendarStore::requestAccess() {
    co_return;
}

QCoro::Task<std::vector<CalendarEvent>> IcsCalendarStore::events(Clock::time_point from,
                                                                 Clock::time_point to) {
    // Reading and expanding the files can take a while: never on the main thread.
    QStringList own;
    // Both callbacks run before the co_await, on the thread that called events(), and not on the
    // worker.
    for (const QString& address : ownAddresses_()) {
        own << address.trimmed().toLower();
    }
    // The lambda owns its copies, so a settings change during the read does not reach it.
    co_return co_await QtConcurrent::run(
        [files = icsFiles(paths_()), own, from, to] { return readEvents(files, own, from, to); });
}

} // namespace corvela

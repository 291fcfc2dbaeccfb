/*
 * Takes calendar events through two stages. The CalendarContext tests fill a fake store, run
 * refresh() to its end and then read the meeting list, the pick and the access state. The
 * IcsCalendarStore tests write iCalendar files into a temporary folder and query a time window,
 * which covers recurrence, replaced occurrences, limits and damaged input. Between the two,
 * CalendarMeeting::fromEvent is checked for the events it turns down and for how it derives the
 * id, the attendees and the answer.
 */
#include "recognition/CalendarContext.h"

#include "FakeClock.h"
#include "QtTestFiles.h"
#include "platform/calendar/FakeCalendarStore.h"
#include "platform/calendar/IcsCalendarStore.h"
#include "platform/calendar/IcsOccurrences.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using pelnor::test::writeBytes;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using P = CalendarEvent::Participation;

class CalendarContextTest : public ::testing::Test {
protected:
    // Offsets count from the fake clock's present, so a negative start with a positive end is a
    // running meeting. The sole attendee is the current user, whose status `own` lets a test rank
    // meetings by answer.
    CalendarEvent event(QString id, std::chrono::minutes startOffset,
                        std::chrono::minutes endOffset, P own = P::Accepted) {
        CalendarEvent made{.identifier = id, .title = "Title " + id};
        made.start = clock->wall() + startOffset;
        made.end = clock->wall() + endOffset;
        made.attendees.push_back({.name = "Me", .isCurrentUser = true, .status = own});
        return made;
    }
    QStringList titles() const {
        QStringList out;
        for (const auto& meeting : context.meetings()) {
            out << meeting.title;
        }
        return out;
    }

    // Held here as well as in the context, so a test can change what the store offers after the
    // context is built.
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    std::shared_ptr<FakeCalendarStore> store = std::make_shared<FakeCalendarStore>();
    // The context reads this through its lambda and keeps no copy, so a change made inside a test
    // counts at the next refresh(). It must be declared before the context, as must the clock and
    // the store.
    bool naming = true;
    CalendarContext context{store, [this] { return naming; }, clock};
};

TEST_F(CalendarContextTest, ListsRunningAndSoonMeetingsLikeliestFirst) {
    // Pairs around each limit: a start 14 minutes ahead is listed and one 16 minutes ahead is not;
    // an end 10 minutes ahead is listed and one a minute ago is not.
    store->stored = {event("ran", -120min, 10min),
                     event("ended", -60min, -1min),
                     event("soon", 14min, 60min),
                     event("later", 16min, 60min),
                     event("declined", -5min, 30min, P::Declined),
                     event("pending", -5min, 30min, P::Pending),
                     event("started", -30min, 30min),
                     event("next", 5min, 30min)};
    QCoro::waitFor(context.refresh());
    // The answer ranks first: accepted, then pending, then declined. Among the accepted ones the
    // later start leads, so the offsets run +14, +5, -30, -120 minutes. The pending and declined
    // meetings share their times, so the answer alone separates them.
    EXPECT_EQ(titles(), (QStringList{"Title soon", "Title next", "Title started", "Title ran",
                                     "Title pending", "Title declined"}));
    // With no pick the first of the list is chosen, yet several candidates still ask the user to
    // pick.
    EXPECT_EQ(context.chosenMeeting()->title, "Title soon");
    EXPECT_TRUE(context.needsPick());
}

TEST_F(CalendarContextTest, PickIsClearedWhenItsMeetingGoes) {
    store->stored = {event("a", -5min, 30min), event("b", -10min, 30min)};
    QCoro::waitFor(context.refresh());
    // The list is ordered a, b because a started later, so index 1 is b, the meeting that would
    // not be chosen by default.
    context.setPickedID(context.meetings()[1].id);
    EXPECT_FALSE(context.needsPick());
    EXPECT_EQ(context.chosenMeeting()->title, "Title b");
    // The refresh finds b gone and must drop the pick with it; a stale id would otherwise name a
    // meeting that is no longer listed. The choice falls back to a, and a single meeting needs no
    // pick.
    store->stored = {event("a", -5min, 30min)};
    QCoro::waitFor(context.refresh());
    EXPECT_FALSE(context.pickedID());
    EXPECT_EQ(context.chosenMeeting()->title, "Title a");
    EXPECT_FALSE(context.needsPick());
}

TEST_F(CalendarContextTest, AccessAndTheSetting) {
    naming = false;
    // Access is still undecided here, the state in which a refresh may ask for it. With naming off
    // the refresh must neither ask nor list the stored event.
    store->currentAccess = CalendarStore::Access::NotDetermined;
    store->stored = {event("a", -5min, 30min)};
    QCoro::waitFor(context.refresh());
    EXPECT_TRUE(context.meetings().empty());
    EXPECT_EQ(store->requests, 0) << "no access prompt while naming is off";

    naming = true;
    // Sets how the fake answers the request that the next refresh makes: one request, refused,
    // which leaves the list empty although an event is stored.
    store->grantedAccess = CalendarStore::Access::Denied;
    QCoro::waitFor(context.refresh());
    EXPECT_EQ(store->requests, 1);
    EXPECT_TRUE(context.denied());
    EXPECT_TRUE(context.meetings().empty());

    // The list was empty already: only the state's own signal tells the views.
    QSignalSpy notConnected(&context, &CalendarContext::notConnectedChanged);
    store->currentAccess = CalendarStore::Access::NotConnected;
    QCoro::waitFor(context.refresh());
    EXPECT_FALSE(context.denied());
    EXPECT_TRUE(context.notConnected());
    EXPECT_EQ(notConnected.count(), 1);
    // Leaving the state must signal as well, so the spy's count goes from 1 to 2, one signal for
    // each change.
    store->currentAccess = CalendarStore::Access::FullAccess;
    QCoro::waitFor(context.refresh());
    EXPECT_FALSE(context.notConnected());
    EXPECT_EQ(notConnected.count(), 2);
}

TEST(CalendarMeetingTest, AttendeesAnswerAndId) {
    // An empty identifier forces the fallback id, made of the title and the start in whole epoch
    // seconds. The extra 500 ms are dropped: 1700000000.5 gives "Standup@1700000000".
    CalendarEvent event{.identifier = "", .title = "Standup"};
    event.start = std::chrono::system_clock::time_point(1'700'000'000s) + 500ms;
    event.end = *event.start + 15min;
    // Five of these seven entries must not add a name: the address used as a name, the room, the
    // second Ada, the empty name and the current user. Ada and Bob remain, in their original
    // order.
    event.attendees = {{.name = "Ada"},
                       {.name = "ada@example.com"},
                       {.name = "Room 4", .isRoomOrResource = true},
                       {.name = "Ada"},
                       {.name = ""},
                       {.name = "Me", .isCurrentUser = true, .status = P::Pending, .isChair = true},
                       {.name = "Bob"}};
    const auto meeting = CalendarMeeting::fromEvent(event);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->id, "Standup@1700000000");
    EXPECT_EQ(meeting->attendees, (QStringList{"Ada", "Bob"}));
    EXPECT_EQ(meeting->answer, 0) << "the chair who has not answered counts as accepted";
    // This overwrites Bob, the last entry, so the event now has two entries for the current user.
    // The expected 1 shows that the tentative one decides over the chair's 0.
    event.attendees.back() = {.isCurrentUser = true, .status = P::Tentative};
    EXPECT_EQ(CalendarMeeting::fromEvent(event)->answer, 1);

    // Each copy differs from the accepted event in one field, so each refusal has a single cause:
    // all day, cancelled, or without an end.
    CalendarEvent allDay = event;
    allDay.isAllDay = true;
    CalendarEvent cancelled = event;
    cancelled.isCancelled = true;
    CalendarEvent open = event;
    open.end.reset();
    for (const auto& skipped : {allDay, cancelled, open}) {
        EXPECT_FALSE(CalendarMeeting::fromEvent(skipped));
    }
}

TEST(IcsCalendarStoreTest, ExpandsRecurringEventsFromFilesAndFolders) {
    QTemporaryDir folder;
    QFile file(folder.filePath("work.ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
               "BEGIN:VEVENT\r\nUID:daily-1\r\nSUMMARY:Daily sync\r\n"
               "DTSTART:20231114T090000Z\r\nDTEND:20231114T093000Z\r\nRRULE:FREQ=DAILY\r\n"
               "ATTENDEE;CN=Me;PARTSTAT=DECLINED:mailto:Me@Example.com\r\n"
               "ATTENDEE;CN=Big Room;CUTYPE=ROOM:mailto:room@example.com\r\n"
               "ATTENDEE;CN=Ada;ROLE=CHAIR;PARTSTAT=ACCEPTED:mailto:ada@example.com\r\n"
               "END:VEVENT\r\n"
               "BEGIN:VEVENT\r\nUID:gone\r\nSUMMARY:Cancelled\r\nSTATUS:CANCELLED\r\n"
               "DTSTART:20231116T090000Z\r\nDTEND:20231116T100000Z\r\nEND:VEVENT\r\n"
               "END:VCALENDAR\r\n");
    // Closing flushes the buffered bytes to disk; the store opens the file by its path and would
    // otherwise find it incomplete.
    file.close();
    // Lies in the same folder as work.ics: a file that cannot be parsed must not cost the events
    // of its neighbours.
    QFile broken(folder.filePath("broken.ics"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a calendar");
    broken.close();

    // Without any configured path the store reports NotConnected, which is a state of its own and
    // not a refusal.
    IcsCalendarStore none([] { return QStringList(); }, [] { return QStringList(); });
    EXPECT_EQ(none.access(), CalendarStore::Access::NotConnected);

    IcsCalendarStore store([&] { return QStringList{folder.path()}; },
                           [] { return QStringList{"me@example.com"}; });
    ASSERT_EQ(store.access(), CalendarStore::Access::FullAccess);
    using namespace std::chrono;
    // The window runs from 08:35 to 09:05 UTC on the third day of the series, so the 09:00
    // occurrence is inside it although it ends after the window.
    const auto day = sys_days{2023y / 11 / 16} + 8h + 50min;
    const auto events = QCoro::waitFor(store.events(day - 15min, day + 15min));
    const auto daily = std::ranges::find(events, QString("daily-1"), &CalendarEvent::identifier);
    ASSERT_NE(daily, events.end());
    EXPECT_EQ(*daily->start, sys_days{2023y / 11 / 16} + 9h);
    EXPECT_EQ(*daily->end, sys_days{2023y / 11 / 16} + 9h + 30min);
    ASSERT_EQ(daily->attendees.size(), 3u);
    EXPECT_TRUE(daily->attendees[0].isCurrentUser);
    EXPECT_EQ(daily->attendees[0].status, P::Declined);
    EXPECT_TRUE(daily->attendees[1].isRoomOrResource);
    EXPECT_TRUE(daily->attendees[2].isChair);
    // The store hands cancelled events on with their flag set; CalendarMeeting::fromEvent is what
    // turns them down.
    const auto cancelled = std::ranges::find(events, QString("gone"), &CalendarEvent::identifier);
    ASSERT_NE(cancelled, events.end());
    EXPECT_TRUE(cancelled->isCancelled);
    // The rule has no end, but only the occurrence that falls in the window may come back.
    EXPECT_EQ(std::ranges::count(events, QString("daily-1"), &CalendarEvent::identifier), 1);
}

TEST(IcsCalendarStoreTest, OccurrencesReplacedByTheirOwnComponentsAreNotListedTwice) {
    QTemporaryDir folder;
    QFile file(folder.filePath("team.ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
               "BEGIN:VEVENT\r\nUID:daily-1\r\nSUMMARY:Daily sync\r\n"
               "DTSTART:20231114T090000Z\r\nDTEND:20231114T093000Z\r\nRRULE:FREQ=DAILY\r\n"
               "END:VEVENT\r\n"
               "BEGIN:VEVENT\r\nUID:daily-1\r\nSUMMARY:Daily sync (moved)\r\n"
               "RECURRENCE-ID:20231116T090000Z\r\n"
               "DTSTART:20231116T100000Z\r\nDTEND:20231116T103000Z\r\nEND:VEVENT\r\n"
               "BEGIN:VEVENT\r\nUID:daily-1\r\nSUMMARY:Daily sync\r\nSTATUS:CANCELLED\r\n"
               "RECURRENCE-ID:20231117T090000Z\r\n"
               "DTSTART:20231117T090000Z\r\nDTEND:20231117T093000Z\r\nEND:VEVENT\r\n"
               "END:VCALENDAR\r\n");
    file.close();
    IcsCalendarStore store([&] { return QStringList{folder.path()}; },
                           [] { return QStringList(); });
    using namespace std::chrono;
    // Lists title and cancelled flag of what lies within 15 minutes of a moment. That is narrow
    // enough to tell the old 09:00 slot from the moved 10:00 one.
    const auto around = [&](sys_time<minutes> moment) {
        std::vector<std::pair<QString, bool>> found;
        for (const auto& event : QCoro::waitFor(store.events(moment - 15min, moment + 15min))) {
            found.emplace_back(event.title, event.isCancelled);
        }
        return found;
    };
    using Found = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(around(sys_days{2023y / 11 / 15} + 9h), (Found{{"Daily sync", false}}));
    EXPECT_EQ(around(sys_days{2023y / 11 / 16} + 9h), Found{}) << "the occurrence moved away";
    EXPECT_EQ(around(sys_days{2023y / 11 / 16} + 10h), (Found{{"Daily sync (moved)", false}}));
    EXPECT_EQ(around(sys_days{2023y / 11 / 17} + 9h), (Found{{"Daily sync", true}}))
        << "only the cancelled replacement, which the context leaves out";
}

// Builds an event whose end equals its start, so an occurrence that begins before a window cannot
// reach into it. The uid is also the summary.
QByteArray repeating(const char* uid, const char* start, const char* rule) {
    return QByteArray("BEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:" + uid +
           "\r\nDTSTART:" + start + "\r\nDTEND:" + start + "\r\nRRULE:" + rule +
           "\r\nEND:VEVENT\r\n";
}

// An event that repeats every second costs a bounded time and gives a bounded list, however
// far back it starts and however many times it repeats.
TEST(IcsCalendarStoreTest, RepeatingEventsAreExpandedOnlyInTheWindowAndBounded) {
    QTemporaryDir folder;
    writeBytes(
        folder.filePath("seconds.ics"),
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" +
            repeating("counted-since-2000", "20000101T000000Z", "FREQ=SECONDLY;COUNT=2000000000") +
            repeating("counted-just-before", "20231116T084500Z", "FREQ=SECONDLY;COUNT=2000000000") +
            repeating("endless-since-2000", "20000101T000000Z", "FREQ=SECONDLY") +
            repeating("daily-since-2000", "20000101T090000Z", "FREQ=DAILY;COUNT=20000") +
            "END:VCALENDAR\r\n");
    IcsCalendarStore store([&] { return QStringList{folder.path()}; },
                           [] { return QStringList(); });
    using namespace std::chrono;
    const auto day = sys_days{2023y / 11 / 16} + 8h + 50min;
    const auto events = QCoro::waitFor(store.events(day - 15min, day + 15min));
    const auto count = [&](const char* uid) {
        return std::ranges::count(events, QString(uid), &CalendarEvent::identifier);
    };
    // From 2000 to this window lie 8,720 days, or about 753 million seconds, well under the count
    // of 2,000,000,000. The series is therefore still running, and the cap alone sets the number.
    EXPECT_EQ(count("counted-since-2000"), std::ptrdiff_t(IcsOccurrences::kMaxOccurrences))
        << "its count still allows these, however many steps lie before the window";
    // This one starts at 08:45 and the window closes at 09:05, so 1,200 seconds are on offer. The
    // expectation needs kMaxOccurrences to be no larger than that.
    EXPECT_EQ(count("counted-just-before"), std::ptrdiff_t(IcsOccurrences::kMaxOccurrences));
    EXPECT_EQ(count("endless-since-2000"), std::ptrdiff_t(IcsOccurrences::kMaxOccurrences));
    // Its 20,000 days reach past the 8,720 needed, and one 09:00 falls in the half hour.
    EXPECT_EQ(count("daily-since-2000"), 1);
    // The window is half open: a start on its lower edge belongs to it, one on its upper edge does
    // not.
    for (const auto& event : events) {
        EXPECT_LT(*event.start, day + 15min) << event.identifier.toStdString();
        EXPECT_GE(*event.start, day - 15min) << event.identifier.toStdString();
    }
}

// A counted series faster than daily, years after its start: the window shows what its count
// allows, no more and no less.
TEST(IcsCalendarStoreTest, ACountedSeriesReachesAWindowYearsAfterItsStart) {
    // 77,712 hours lie between the series' start and the week's; the window begins half an
    // hour into the week so that no occurrence touches only its edge.
    const struct {
        const char* uid;
        const char* rule;
        // Occurrences count from 0, so COUNT=77797 ends at number 77,796. The first one after
        // 00:30 on the Monday is number 77,713, which leaves 77,796 - 77,713 + 1 = 84. For the
        // 90-minute series, 168 hours / 1.5 = 112.
        std::ptrdiff_t inWeek;
    } series[] = {
        {"hourly", "FREQ=HOURLY;COUNT=100000", 168},
        {"hourly-ends-mid-week", "FREQ=HOURLY;COUNT=77797", 84},
        {"hourly-ended-in-2015", "FREQ=HOURLY;COUNT=1000", 0},
        {"every-90-minutes", "FREQ=MINUTELY;INTERVAL=90;COUNT=100000", 112},
    };
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
    for (const auto& one : series) {
        ics += repeating(one.uid, "20150101T000000Z", one.rule);
    }
    QTemporaryDir folder;
    writeBytes(folder.filePath("series.ics"), ics + "END:VCALENDAR\r\n");
    IcsCalendarStore store([&] { return QStringList{folder.path()}; },
                           [] { return QStringList(); });
    using namespace std::chrono;
    const auto week = sys_days{2023y / 11 / 13} + 30min;
    const auto events = QCoro::waitFor(store.events(week, week + days(7)));
    for (const auto& one : series) {
        EXPECT_EQ(std::ranges::count(events, QString(one.uid), &CalendarEvent::identifier),
                  one.inWeek)
            << one.uid;
    }
}

// A NUL byte would end libical's reading of the file; it costs its line instead.
TEST(IcsCalendarStoreTest, ABadByteCostsItsLineNotTheFile) {
    QTemporaryDir folder;
    // The NUL is appended as a single char because a string literal containing it would be cut off
    // there when converted to QByteArray. It sits in the DESCRIPTION line, so the first event
    // keeps its title and times.
    writeBytes(folder.filePath("nul.ics"),
               QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                          "BEGIN:VEVENT\r\nUID:first\r\nSUMMARY:First\r\nDESCRIPTION:a") +
                   '\0' +
                   "b\r\nDTSTART:20231116T090000Z\r\nDTEND:20231116T093000Z\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:second\r\nSUMMARY:Second\r\n"
                   "DTSTART:20231116T090000Z\r\nDTEND:20231116T093000Z\r\nEND:VEVENT\r\n"
                   "END:VCALENDAR\r\n");
    IcsCalendarStore store([&] { return QStringList{folder.path()}; },
                           [] { return QStringList(); });
    using namespace std::chrono;
    const auto day = sys_days{2023y / 11 / 16} + 9h;
    QStringList titles;
    for (const auto& event : QCoro::waitFor(store.events(day - 15min, day + 15min))) {
        titles << event.title;
    }
    // Both titles are needed: First shows that the damaged event survives, Second that reading
    // goes on after it.
    EXPECT_EQ(titles, (QStringList{"First", "Second"}));
}

} // namespace
} // namespace corvela

/*
 * Checks what a session start gathers from the calendar, the position source and the remembered
 * voices, and what an ending or a quit does with it. The fixture owns the fakes and hands them to
 * a real Engine in make(); a test sets the fakes up, starts a session and reads the outcome from
 * the engine's controls, its log and the files it wrote. Much of this work goes on in coroutines
 * on the event loop, so results are awaited with until() instead of being read right after the
 * call. Fakes that hold back an answer have to be released, or the work waiting on them cannot
 * finish.
 */
#include "session/Engine.h"

#include "async/CoreAwait.h"
#include "audio/AudioInputDevice.h"
#include "audio/SessionSnapshot.h"
#include "notes/NotesEngine.h"
#include "platform/calendar/FakeCalendarStore.h"
#include "platform/location/FakePositionSource.h"
#include "platform/sound/FakeSoundServer.h"
#include "recognition/CalendarContext.h"
#include "settings/LocationTagger.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "StatusLines.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using pelnor::test::waitUntil;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::GatedRecognizers;
using test::TempHome;

// Writes the flag when the start has finished, which lets a test act while the start is still
// waiting. The coroutine keeps plain pointers, so the engine and the flag must outlive it.
QCoro::Task<> startThenSet(Engine* engine, bool recordLocation, bool* started) {
    *started = co_await engine->startSession("Weekly", recordLocation);
}

// The outer optional is empty until prepareEnding has finished; the inner one is empty when it
// finished without a title. Waiting for has_value() and then looking at the inner value tells the
// two apart.
QCoro::Task<> prepareThenKeep(Engine* engine, std::optional<std::optional<QString>>* proposal) {
    *proposal = co_await engine->prepareEnding();
}

// The event runs from 5 minutes before the given time to 55 after it, so it is under way at that
// time. Passing now - 1min gives one that began 6 minutes ago and ends in 54.
CalendarEvent event(const QString& id, const QString& title, const QStringList& attendees,
                    std::chrono::system_clock::time_point now) {
    CalendarEvent made{.identifier = id, .title = title, .start = now - 5min, .end = now + 55min};
    for (const QString& name : attendees) {
        made.attendees.push_back({.name = name});
    }
    return made;
}

// The controller's session start with its calendar, place and voices: a calendar of events
// in memory, a position source the test answers, gated recognizers; the rest is real.
class SessionContext : public ::testing::Test {
protected:
    // The sound server is set through a static call and so reaches beyond this fixture; TearDown
    // takes it back once the engine is gone.
    void SetUp() override { AudioInputDevice::useServer(sound); }
    void TearDown() override {
        // Starts and stops still waiting end with the controller gone, then its loops and
        // the timers still running out take their last turn.
        recognizers->releaseAll();
        calendarStore->releaseEvents();
        // Final notes asked for at an ending run on in the runtime's workers after the
        // controller is gone, and resume on the event loop; the task that awaits them holds
        // the notes engine. Left to the program's exit, the resumption would be dropped with
        // the application and the task leaked.
        const std::weak_ptr<pelnor::NotesEngine> notes = engine ? engine->notes().notes() : nullptr;
        // The weak pointer is taken before this reset, while the notes can still be reached. It
        // owns nothing, so its expiry shows that the last task holding the notes has let go. In a
        // test that has already dropped its engine it is empty and counts as expired at once.
        engine.reset();
        // One pass over the event loop can resume a task that queues more work, so several passes
        // are made.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(until([&] { return notes.expired(); })) << "the final notes never ended";
        home.runOutSleeps();
        AudioInputDevice::useServer(nullptr);
    }

    // Assigning to engine builds the new controller before the old one is destroyed. Tests that
    // call this in a loop therefore reset engine at the end of each case, so two controllers never
    // share the fakes.
    Engine& make(bool calendarNaming = true) {
        Services services = home.services();
        services.recognizers = recognizers;
        services.soundServer = sound;
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        services.settings->setValue("calendarNaming", calendarNaming);
        // The naming switch is read through the function when it is asked for, not copied here, so
        // a test can turn it on later without building a new engine.
        services.calendar = std::make_shared<CalendarContext>(
            calendarStore,
            [settings = services.settings] {
                return settings->boolean(QStringLiteral("calendarNaming"));
            },
            home.clock);
        services.locationTagger = std::make_shared<LocationTagger>(position, nullptr, home.clock);
        engine = std::make_unique<Engine>(std::move(services));
        return *engine;
    }

    static bool until(const std::function<bool()>& done) { return waitUntil(done); }

    bool start(bool recordLocation = false) {
        // Blocks until the start has finished, with the event loop running meanwhile. A test that
        // holds back something the start waits for must use startThenSet, or it would never get to
        // release it.
        return QCoro::waitFor(engine->startSession("Weekly", recordLocation));
    }

    // The numbering starts at 0 on each call, so a later call repeats earlier texts; the tests
    // depend on the number of lines, not on their wording.
    void commitLines(int count) {
        for (int i = 0; i < count; ++i) {
            engine->captions().commitLine(QStringLiteral("We talked about item %1").arg(i),
                                          std::nullopt, std::nullopt, 0, true, std::nullopt);
        }
    }

    TempHome home;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    std::shared_ptr<GatedRecognizers> recognizers = std::make_shared<GatedRecognizers>();
    std::shared_ptr<FakeCalendarStore> calendarStore = std::make_shared<FakeCalendarStore>();
    std::shared_ptr<FakePositionSource> position = std::make_shared<FakePositionSource>();
    // Declared last and so destroyed first, before the fakes and the home it uses.
    std::unique_ptr<Engine> engine;
};

// Each row is one session start with its own events, pick and expected results, on a fresh engine
// in the same home.
TEST_F(SessionContext, TheCalendarGivesTheTitleTheHotWordsAndTheInvitedVoices) {
    const auto now = home.clock->wall();
    struct Case {
        const char* name;
        bool naming;
        std::vector<CalendarEvent> events;
        std::optional<QString> pick;
        std::optional<QString> title;
        // Separate from the title, because an event can be settled on without having one: the
        // single untitled event expects true here and no title.
        bool chosen;
        QStringList hotwords;
        QStringList invited;
        const char* logged; // none: no calendar line
    };
    const auto planning = event("p", "Planning", {"Ann Lee", "Bo Chen", "Carol Diaz"}, now);
    const auto review = event("r", "Review", {"Ann Lee", "Bo Chen"}, now - 1min);
    // An event's id is its identifier, an @ and its start in seconds since the epoch. The review
    // was built from now - 1min and starts 5 minutes before that, hence the 6 minutes.
    const QString reviewId = QStringLiteral("r@%1").arg(
        std::chrono::duration_cast<std::chrono::seconds>((now - 6min).time_since_epoch()).count());
    // With two events and no pick, the hot words are the names both events share: Ann Lee and Bo
    // Chen, but not Carol Diaz, who is in Planning alone. The invited voices are drawn from all
    // the events running now, so Carol is still expected when Review is picked, although that
    // event does not list her.
    const Case cases[] = {
        {"naming off", false, {planning}, {}, {}, false, {}, {}, nullptr},
        {"no events", true, {}, {}, {}, false, {}, {}, nullptr},
        {"one event without a title",
         true,
         {event("e", "", {"Ann Lee", "Dan Ng"}, now)},
         {},
         {},
         true,
         {"Ann Lee", "Dan Ng"},
         {},
         "[event] calendar:  (2 attendees), 0 invited with a remembered voice"},
        {"two events, none picked",
         true,
         {planning, review},
         {},
         {},
         false,
         {"Ann Lee", "Bo Chen"},
         {"Carol"},
         "[event] calendar: 2 events now (3 / 2 attendees), none picked: waiting for the people "
         "heard; 1 invited with a remembered voice"},
        {"two events, one picked",
         true,
         {planning, review},
         reviewId,
         "Review",
         true,
         {"Ann Lee", "Bo Chen"},
         {"Carol"},
         "[event] calendar: Review (2 attendees), picked by the user out of 2, 1 invited with a "
         "remembered voice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calendarStore->stored = c.events;
        Engine& e = make(c.naming);
        // A remembered voice that matches an attendee of the first event only.
        ASSERT_TRUE(e.voices().updateVoiceprintLibrary("remembered", [](VoiceprintStore& store) {
            (void)store.recordTake("Carol", std::vector<float>(16, 0.25f), 12.0, std::nullopt,
                                   std::nullopt);
        }));
        // What the last session left is gone first.
        e.vocabulary().setSessionHotwords({"Old Name"});
        // Set before the start, which reads the pick along with the events.
        e.services().calendar->setPickedID(c.pick);
        // The log runs on through all the cases, so the lines already there are counted and
        // skipped below.
        const auto before = home.logLines("[event] calendar:").size();
        ASSERT_TRUE(start());

        CalendarControl& calendar = e.calendar();
        // With naming off no meeting is listed, although the store does hold one.
        EXPECT_EQ(calendar.calendarMeetings().size(), c.naming ? c.events.size() : 0u);
        EXPECT_EQ(calendar.calendarTitle(), c.title);
        EXPECT_EQ(calendar.calendarMeetingID().has_value(), c.chosen);
        EXPECT_EQ(calendar.calendarPicked(), c.pick.has_value());
        EXPECT_EQ(e.vocabulary().sessionHotwords(), c.hotwords);
        EXPECT_EQ(e.voices().invitedVoices(), c.invited);
        const QStringList lines = home.logLines("[event] calendar:").mid(before);
        if (c.logged) {
            EXPECT_EQ(lines, QStringList{c.logged});
        } else {
            EXPECT_TRUE(lines.isEmpty());
        }
        EXPECT_TRUE(home.hasLogLine("[voice] 1 voice(s), 1 print(s) known"));
        // The recognizer hears the attendees' names as hot words.
        ASSERT_FALSE(recognizers->made.empty());
        // The recognizer waits at its gate until the test opens it; its hints are read after it
        // reports that it has started.
        recognizers->made.back()->open();
        ASSERT_TRUE(until([&] { return recognizers->made.back()->started; }));
        for (const QString& name : c.hotwords) {
            EXPECT_TRUE(recognizers->made.back()->hints.contains(name)) << name.toStdString();
        }
        EXPECT_FALSE(recognizers->made.back()->hints.contains("Old Name"));
        recognizers->releaseAll();
        engine.reset();
        // Clears what this case wrote under Documents before the next one starts.
        QDir(home.path("Documents")).removeRecursively();
    }
}

using test::statusLines;

// A name counts for an event when it tells the events apart, so one that both list counts for
// neither. Carol gives 1 to 0 for the untitled event, Bo changes nothing, Dan makes it 1 to 1 and
// the choice stays, and Eve makes it 1 to 2, which moves it to the review.
TEST_F(SessionContext, TheNamesOfThePeoplePresentTellWhichEventThisIs) {
    const auto now = home.clock->wall();
    const auto untitled = event("a", "", {"Carol Diaz", "Bo Chen"}, now);
    // One attendee is written surname first with a department. He has to be matched with the
    // speaker name Dan Ng used below.
    const auto review = event("b", "Review", {"Bo Chen", "Ng, Dan (Sales)", "Eve Park"}, now);
    calendarStore->stored = {untitled, review};
    Engine& e = make();
    ASSERT_TRUE(start());
    CalendarControl& calendar = e.calendar();
    ASSERT_EQ(calendar.calendarMeetings().size(), 2u);
    // Two events run and none is picked, so the start leaves the choice open.
    ASSERT_FALSE(calendar.calendarMeetingID());
    const auto taken = [&] { return home.logLines("[event] calendar: taken to be "); };

    // Only the untitled event has Carol.
    e.renameSpeaker(1, QStringLiteral("Carol Diaz"));
    EXPECT_EQ(calendar.calendarMeetingID(), calendar.calendarMeetings()[0].id);
    EXPECT_FALSE(calendar.calendarTitle());
    EXPECT_EQ(e.vocabulary().sessionHotwords(), (QStringList{"Carol Diaz", "Bo Chen"}));
    // The log puts the bare title in the line, so an untitled event leaves two spaces there, while
    // the status line shows a placeholder instead.
    EXPECT_EQ(taken(), QStringList{"[event] calendar: taken to be  (2 attendees) from 1 of its "
                                   "people"});
    EXPECT_EQ(statusLines(e).last(),
              "Going by who is here, this is the event “(untitled event)” (Carol Diaz)");
    // Bo is in both, and Dan ties the two: the event stays, and nothing more is said.
    e.renameSpeaker(2, QStringLiteral("Bo Chen"));
    e.renameSpeaker(3, QStringLiteral("Dan Ng"));
    EXPECT_EQ(calendar.calendarMeetingID(), calendar.calendarMeetings()[0].id);
    EXPECT_EQ(taken().size(), 1);
    // A name guessed by voice counts as present: now the review explains two names.
    e.voices().nameSlotByVoice(QStringLiteral("Eve Park"), 4, 0.65F, 0.2F, 5.0);
    EXPECT_EQ(calendar.calendarMeetingID(), calendar.calendarMeetings()[1].id);
    EXPECT_EQ(calendar.calendarTitle(), "Review");
    // The hot words are replaced along with the event: Carol Diaz, who belongs to the other one,
    // is gone.
    EXPECT_EQ(e.vocabulary().sessionHotwords(),
              (QStringList{"Bo Chen", "Ng, Dan (Sales)", "Eve Park"}));
    EXPECT_EQ(taken().last(), "[event] calendar: taken to be Review (3 attendees) from 2 of its "
                              "people");
    EXPECT_TRUE(home.hasLogLine("Going by who is here, this is the event “Review” (Dan Ng, "
                                "Eve Park)"));
    EXPECT_EQ(statusLines(e).count(u"Going by who is here, this is the event “Review” (Dan Ng, "
                                   "Eve Park)"),
              1);
    // The same match again says nothing.
    e.renameSpeaker(5, QStringLiteral("Eve Park"));
    EXPECT_EQ(taken().size(), 2);
    // The rename prompt offers the taken event's people first, as the names they are known by.
    EXPECT_EQ(e.calendarNameOffers(), (QStringList{"Bo Chen", "Dan Ng", "Eve Park", "Carol Diaz"}));
}

// Carol is in Planning alone, so without a pick her name would decide for it, as in the test
// before. The user's choice of Review has to win.
TEST_F(SessionContext, AnEventPickedByTheUserIsNeverChangedByTheNamesPresent) {
    const auto now = home.clock->wall();
    calendarStore->stored = {event("a", "Planning", {"Carol Diaz"}, now),
                             event("b", "Review", {"Dan Ng"}, now)};
    Engine& e = make();
    // Five minutes back, because event() starts its events that long before the time it is given.
    const QString review = QStringLiteral("b@%1").arg(
        std::chrono::duration_cast<std::chrono::seconds>((now - 5min).time_since_epoch()).count());
    e.services().calendar->setPickedID(review);
    ASSERT_TRUE(start());
    ASSERT_TRUE(e.calendar().calendarPicked());
    ASSERT_EQ(e.calendar().calendarMeetingID(), review);
    e.renameSpeaker(1, QStringLiteral("Carol Diaz"));
    EXPECT_EQ(e.calendar().calendarMeetingID(), review);
    EXPECT_EQ(e.calendar().calendarTitle(), "Review");
    EXPECT_TRUE(home.logLines("[event] calendar: taken to be ").isEmpty());
}

TEST_F(SessionContext, AFinishedSessionLeavesNoCalendarContextBehind) {
    calendarStore->stored = {event("q", "Quarterly", {"Ann Lee"}, home.clock->wall())};
    Engine& e = make();
    ASSERT_TRUE(e.voices().updateVoiceprintLibrary("remembered", [](VoiceprintStore& store) {
        (void)store.recordTake("Ann Lee", std::vector<float>(16, 0.25f), 12.0, std::nullopt,
                               std::nullopt);
    }));
    // Both endings run on the same engine, so the second start also shows that the context is
    // loaded afresh after having been cleared.
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved" : "discarded");
        ASSERT_TRUE(start());
        CalendarControl& calendar = e.calendar();
        ASSERT_EQ(calendar.calendarTitle(), "Quarterly");
        ASSERT_EQ(e.voices().invitedVoices(), QStringList{"Ann Lee"});
        commitLines(3);
        const auto now = home.clock->wall();
        // A draft saves the session and no draft discards it. The call returns while the ending
        // may still be at work, so the saving task is awaited before anything is checked.
        e.endSession(save ? std::optional(EndDraft{"Quarterly", now - 1min, now, {}, "Weekly"})
                          : std::nullopt);
        ASSERT_TRUE(until([&] { return !e.session().savingTask().running(); }));
        EXPECT_FALSE(calendar.calendarTitle());
        EXPECT_TRUE(calendar.calendarMeetings().empty());
        EXPECT_FALSE(calendar.calendarMeetingID());
        EXPECT_FALSE(calendar.calendarPicked());
        EXPECT_TRUE(e.vocabulary().sessionHotwords().isEmpty());
        EXPECT_TRUE(e.voices().invitedVoices().isEmpty());
        recognizers->releaseAll();
    }
}

TEST_F(SessionContext, ARestartedSnapshotLoopIsTheOnlyOne) {
    Engine& e = make(false);
    ASSERT_TRUE(start());
    // The copy still refers to the first task after the records control has replaced its own, so
    // the test can see that the old loop was cancelled. If it were not, two loops would run side
    // by side.
    const MainTask first = e.records().snapshotTask();
    ASSERT_TRUE(first.running());
    e.records().startSnapshotTask();
    EXPECT_TRUE(first.cancelled());
    EXPECT_TRUE(e.records().snapshotTask().running());
    EXPECT_NE(e.records().snapshotTask(), first);
    e.endSession(std::nullopt);
    ASSERT_TRUE(until([&] { return !e.session().savingTask().running(); }));
    // After the end the task equals a default one: it has been put away, not just stopped.
    EXPECT_TRUE(e.records().snapshotTask() == MainTask());
}

TEST_F(SessionContext, ThePlaceIsLookedUpOnlyWhenAskedAndLoggedEvenWithout) {
    Engine& e = make(false);
    ASSERT_TRUE(start(false));
    // The start has finished by now, so a request made in the course of it would have been
    // counted.
    EXPECT_EQ(position->locationRequests, 0);
    e.endSession(std::nullopt);
    ASSERT_TRUE(until([&] { return !e.session().savingTask().running(); }));

    ASSERT_TRUE(start(true));
    // The start has returned without the position having been answered, so the lookup does not
    // hold it up; the place arrives later, while the session runs.
    ASSERT_TRUE(until([&] { return position->locationRequests == 1; }));
    position->answerLocations(Coordinate{52.52, 13.405});
    ASSERT_TRUE(until([&] { return e.records().eventLocation().has_value(); }));
    // Both numbers are written with four decimals: 52.52 becomes 52.5200 and 13.405 becomes
    // 13.4050.
    EXPECT_EQ(e.records().eventLocation(), "52.5200, 13.4050");
    EXPECT_TRUE(home.hasLogLine("[event] location=52.5200, 13.4050"));
    e.endSession(std::nullopt);
    ASSERT_TRUE(until([&] { return !e.session().savingTask().running(); }));

    // A refused location gives none, and says so.
    position->setAuthorization(PositionSource::Authorization::Denied);
    ASSERT_TRUE(start(true));
    ASSERT_TRUE(until([&] { return home.hasLogLine("[event] location=none"); }));
    // Also shows that the place of the session before is not carried over.
    EXPECT_FALSE(e.records().eventLocation());
}

TEST_F(SessionContext, ASessionEndedWhileItsContextLoadsStartsNoCapture) {
    Engine& e = make();
    // The calendar answers only when the test says: the voiceprints may load at once.
    calendarStore->holdEvents = true;
    bool started = false;
    // Not start(), which would block on the calendar answer that this test has yet to release.
    auto starting = startThenSet(&e, false, &started);
    ASSERT_TRUE(until([&] { return calendarStore->heldRequests == 1; }));
    ASSERT_TRUE(e.eventActive());
    // The session ends before the calendar answers, so the start resumes into a session that is
    // already over and has to notice it.
    e.endSession(std::nullopt);
    calendarStore->releaseEvents();
    // The start still reports true, so this wait ends when the coroutine has run through. What it
    // must leave undone is making a recognizer and opening a capture.
    ASSERT_TRUE(until([&] { return started; }));
    EXPECT_TRUE(recognizers->made.empty());
    EXPECT_FALSE(e.audio().anyCaptureLive());
}

// A quit (a logout's SIGTERM) during a meeting: one of eight lines or more is saved as a
// record with its recording; a shorter one is not saved, and stays whole for the next launch
// to recover, its lines and its audio.
TEST_F(SessionContext, QuitSavesAMeetingOfEightLinesWithItsAudioAndKeepsAShorterOne) {
    // Seven and eight lie on either side of the limit.
    for (const int lines : {7, 8}) {
        SCOPED_TRACE(lines);
        Engine& e = make(false);
        e.services().settings->setValue("keepRecording", true);
        e.start();
        // The work set off by the launch is awaited first, so it does not overlap with the
        // session.
        ASSERT_TRUE(until([&] { return !e.launchChain().running(); }));
        ASSERT_TRUE(start());
        const auto at = e.session().meetingStart();
        const std::vector<float> tone(16'000, 0.2f);
        // The three pieces of sound are stamped 1, 2 and 3 seconds after the meeting began, which
        // gives the recorder material that lies within the session.
        for (int second = 1; second <= 3; ++second) {
            e.audio().recorder().append(tone, at + std::chrono::seconds(second));
        }
        commitLines(lines);
        const QString project = e.knowledge().kbRoot() + QStringLiteral("/Weekly");
        e.prepareToQuit();
        // Checked right after the call, with no turn of the event loop between: the loops must be
        // cancelled by the time prepareToQuit returns.
        EXPECT_TRUE(e.ai().healthTask().cancelled());
        EXPECT_TRUE(e.loops().notesTask().cancelled());
        EXPECT_TRUE(e.loops().levelsTask().cancelled());
        recognizers->releaseAll();
        // The engine goes before the disk is looked at, so what is found there is what the quit
        // left behind.
        engine.reset();

        if (lines == 8) {
            EXPECT_FALSE(QFileInfo::exists(SessionSnapshot::filePath()));
        } else {
            const auto kept = SessionSnapshot::read();
            ASSERT_TRUE(kept) << "kept for the next launch";
            EXPECT_EQ(kept->record.lines.size(), 7u);
            // A second engine on the same home plays the next launch. Recovery hands back a future
            // for the recording, which has to be ready before its file is looked for. After this
            // both cases should have one record with its sound.
            Engine next(home.services());
            next.records().recoverInterruptedSession();
            ASSERT_TRUE(next.records().interruptedRecording());
            ASSERT_TRUE(next.records().interruptedRecording()->wait_for(std::chrono::seconds(60)));
        }
        QStringList records = QDir(project).entryList({"*.md"}, QDir::Files);
        // This file lies in the project folder too but is not a record, so it is left out of the
        // count.
        records.removeAll(QStringLiteral("词表.md"));
        ASSERT_EQ(records.size(), 1) << records.join(", ").toStdString();
        // Cuts off the three characters of .md; the recording carries the same stem.
        const QString stem = records[0].chopped(3);
        EXPECT_TRUE(QFileInfo::exists(project + "/transcripts/" + stem + " 录音.m4a"))
            << stem.toStdString();
        // The next case counts records in the same folder and must find just its own.
        QDir(project).removeRecursively();
    }
}

TEST_F(SessionContext, TheEndFormProposesTheRunningTitleUntilTwelveNewLinesThenAFreshOne) {
    Engine& e = make(false);
    ASSERT_TRUE(start());
    // Without any title nothing is proposed, and the final notes start again.
    std::optional<std::optional<QString>> proposal;
    auto preparing = prepareThenKeep(&e, &proposal);
    ASSERT_TRUE(until([&] { return proposal.has_value(); }));
    EXPECT_FALSE(*proposal);
    EXPECT_TRUE(home.hasLogLine("[title] none at the end; no running title either"));
    EXPECT_TRUE(e.notes().finalizeTask());

    std::optional<QString> running = QStringLiteral("Budget review");
    int forced = 0;
    std::optional<pelnor::Promise<std::optional<QString>>> held;
    // The title steps are replaced by functions of the test, so the number of lines behind the
    // running title and the answer to a forced one are under its control.
    SessionControl::TitleSteps& titles = e.session().titleSteps();
    titles.runningTitle = [&] { return running; };
    // The running title claims to be made from 3 lines: 14 committed lines leave 11 new ones, and
    // one more makes the 12 at which a fresh title is asked for.
    titles.runningTitleLines = [] { return qsizetype{3}; };
    titles.forceRunningTitle = [&]() -> QCoro::Task<std::optional<QString>> {
        ++forced;
        // While held is empty the forced title is there at once; once it holds a promise, the
        // answer waits until the test fulfils it.
        if (!held) {
            co_return QStringLiteral("Budget and hiring");
        }
        co_return (co_await awaitCore(held->future())).value();
    };

    commitLines(14); // 11 since the title was made
    proposal.reset();
    auto stillFresh = prepareThenKeep(&e, &proposal);
    ASSERT_TRUE(until([&] { return proposal.has_value(); }));
    EXPECT_EQ(*proposal, "Budget review");
    // At 11 new lines the running title is proposed without a fresh one being asked for.
    EXPECT_EQ(forced, 0);

    commitLines(1); // 12 since
    proposal.reset();
    auto renewed = prepareThenKeep(&e, &proposal);
    ASSERT_TRUE(until([&] { return proposal.has_value(); }));
    EXPECT_EQ(*proposal, "Budget and hiring");
    EXPECT_EQ(forced, 1);

    // A title that does not come within 25 s leaves the running one.
    held.emplace();
    proposal.reset();
    // No line has been added, so there are still 12 new ones and a title is asked for again, the
    // second time in this test.
    auto late = prepareThenKeep(&e, &proposal);
    home.clock->advance(24'999ms);
    // Gives a proposal that came too early the chance to show: at 24,999 ms the wait must still be
    // on, and the last millisecond ends it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(proposal);
    home.clock->advance(1ms);
    ASSERT_TRUE(until([&] { return proposal.has_value(); }));
    EXPECT_EQ(*proposal, "Budget review");
    EXPECT_TRUE(home.hasLogLine("[title] none at the end; the running title stands"));
    // Lets the title step that was left waiting run to its end.
    held->set(std::nullopt);

    // A title from the calendar is never replaced.
    e.services().settings->setValue("calendarNaming", true);
    calendarStore->stored = {event("c", "Quarterly", {}, home.clock->wall())};
    // Loads the calendar straight into the running session. This works although the engine was
    // made with naming off, because the switch is read anew.
    QCoro::waitFor(e.calendar().loadCalendarContext());
    ASSERT_EQ(e.calendar().calendarTitle(), "Quarterly");
    proposal.reset();
    auto calendarTitled = prepareThenKeep(&e, &proposal);
    ASSERT_TRUE(until([&] { return proposal.has_value(); }));
    // The replaced step still answers with its running title, so that is what comes back. The
    // point is the count below: it stays at 2 although 12 new lines would call for a fresh title.
    EXPECT_EQ(*proposal, "Budget review");
    EXPECT_EQ(forced, 2);
    // The timers of the earlier waits run out.
    home.clock->advance(30s);
}

} // namespace
} // namespace corvela

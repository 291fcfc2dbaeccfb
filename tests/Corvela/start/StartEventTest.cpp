/*
 * Tests StartEvent at two levels. The first tests call its static text helpers with hand-made
 * meetings and import stages and compare the wording. The last one connects a StartEvent to a real
 * Engine over an in-memory sound server, changes the audio source and follows the effect in the
 * settings and in how often the microphone was opened. That server is also installed globally in
 * AudioInputDevice, so the fixture has to remove it again.
 */
#include "start/screens/StartEvent.h"

#include "languages/L10n.h"
#include "platform/sound/FakeSoundServer.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "TempHome.h"
#include "WaitUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using pelnor::test::waitUntil;

// Builds a one-hour meeting with attendees P0, P1 and so on; a count of 0 leaves the list empty.
CalendarMeeting meeting(const QString& id, const QString& title, int people) {
    CalendarMeeting made{.id = id, .title = title};
    // A QDateTime made from a date and a time is in local time, so the meeting starts at 9:30 on
    // the wall clock in whatever zone the test runs.
    made.start = QDateTime(QDate(2026, 3, 4), QTime(9, 30)).toStdSysMilliseconds();
    made.end = made.start + 1h;
    for (int i = 0; i < people; ++i) {
        made.attendees << QStringLiteral("P%1").arg(i);
    }
    return made;
}

TEST(StartEvent, TheCalendarLineFollowsTheEventsListed) {
    const CalendarMeeting review = meeting("a", "Review", 2);
    const CalendarMeeting untitled = meeting("b", "", 0);
    struct Case {
        const char* what;
        bool naming;
        std::vector<CalendarMeeting> meetings;
        std::optional<CalendarMeeting> chosen;
        StartEvent::Line line;
    };
    // The empty {} is a default Line. It is expected with naming off even though an event is
    // listed and chosen, and with naming on when there is nothing to name the session after.
    const std::vector<Case> cases{
        {"naming off", false, {review}, review, {}},
        {"none listed", true, {}, std::nullopt, {}},
        {"one", true, {review}, review, {"label", "The event \"Review\" will name the session"}},
        {"one untitled",
         true,
         {untitled},
         untitled,
         {"label", "The event \"untitled\" will name the session"}},
        {"two: the picker, whatever is chosen", true, {review, untitled}, review, {"picker", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartEvent::lineOf(c.naming, c.meetings, c.chosen), c.line) << c.what;
    }
}

TEST(StartEvent, AnEntryJoinsTitleTimeAndPeople) {
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    // The expected time is formatted by the same locale, so the test does not depend on how that
    // locale spells a short time.
    const QString time =
        english.toString(QDateTime(QDate(2026, 3, 4), QTime(9, 30)).time(), QLocale::ShortFormat);
    EXPECT_EQ(StartEvent::meetingMenuTitle(meeting("a", "Review", 3), english),
              "Review · " + time + " · 3 people");
    // An empty title reads "(untitled event)" in a menu entry, but plain "untitled" inside the
    // calendar line's sentence. Only a count of 1 gives "person"; 0 takes the plural.
    EXPECT_EQ(StartEvent::meetingMenuTitle(meeting("a", "", 0), english),
              "(untitled event) · " + time + " · 0 people");
    EXPECT_EQ(StartEvent::meetingMenuTitle(meeting("a", "One to one", 1), english),
              "One to one · " + time + " · 1 person");
}

TEST(StartEvent, TheImportRowTellsTheStageOfTheImport) {
    using Stage = ImportPipeline::Stage;
    using Kind = Stage::Kind;
    struct Case {
        Stage stage;
        double fraction;
        const char* text;
    };
    // Only the transcribing text uses the fraction, and it is cut rather than rounded: 0.427 gives
    // 42%, where rounding would give 43%. The failed stage's reason holds both languages around a
    // slash, and only the English half appears.
    const std::vector<Case> cases{
        {Stage::of(Kind::idle), 0, ""},
        {Stage::of(Kind::probing), 0, "Reading \"talk.m4a\"…"},
        {Stage::of(Kind::transcribing), 0.427, "Transcribing \"talk.m4a\" 42%"},
        {Stage::of(Kind::saving), 1, "Saving \"talk.m4a\"…"},
        {Stage::of(Kind::done), 1, "\"talk.m4a\" imported"},
        {Stage::of(Kind::cancelled), 0.5, "The import of \"talk.m4a\" was cancelled"},
        {Stage::failed(Wording::of(QStringLiteral("无法读取 / unreadable"))), 0,
         "The import of \"talk.m4a\" failed: unreadable"},
        // Kept after a full disk: not failed, whatever the reason the record was refused.
        {Stage::keptForLater(Wording::pair(QStringLiteral("%@；已保留，有空间后自动保存"),
                                           QStringLiteral("%@; it is kept and saved once there "
                                                          "is room"),
                                           {QStringLiteral("disk full")})),
         0, "The import of \"talk.m4a\" is kept and saved once there is room"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartEvent::importStatusText(c.stage, QStringLiteral("talk.m4a"), c.fraction),
                  c.text);
    }
}

// The options on the whole controller, with the sound server in memory.
class StartEventOptions : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the engine exists, and the same object is put into the services below,
        // so every way to the sound server ends at this one fake.
        AudioInputDevice::useServer(sound);
        sound->setSources({{1, "usb", "USB Microphone", 16'000, 1, false}});
        sound->setDefaultSource("usb");
        Services services = home.services();
        services.soundServer = sound;
        settings = services.settings;
        engine = std::make_unique<Engine>(std::move(services));
        start.setEngine(engine.get());
    }
    void TearDown() override {
        // Capture is stopped while the fake server is still installed; only then is the global
        // pointer cleared for the tests that follow.
        engine->audio().stopCapture();
        AudioInputDevice::useServer(nullptr);
    }

    test::TempHome home;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    std::shared_ptr<Settings> settings;
    std::unique_ptr<Engine> engine;
    // Holds a raw pointer to the engine after SetUp. Declared after it, so it is destroyed first.
    StartEvent start;
};

TEST_F(StartEventOptions, AnotherAudioInputSwitchesOnlyACaptureThatRuns) {
    // Created before the first change, since a spy counts only the signals sent after it was made.
    QSignalSpy options(&start, &StartEvent::optionsChanged);
    start.setAudioSource(QStringLiteral("both"));
    EXPECT_EQ(settings->string("audioSource"), "both");
    EXPECT_EQ(start.audioSourceIndex(), 2);
    EXPECT_EQ(options.size(), 1);
    EXPECT_EQ(sound->opens("usb"), 0) << "nothing ran: nothing starts";
    // An unknown value must be ignored without touching the stored choice.
    start.setAudioSource(QStringLiteral("loud"));
    EXPECT_EQ(settings->string("audioSource"), "both") << "not a choice";

    // Back to the microphone before capture starts; otherwise the test could not tell a later
    // switch away from it by the usb source closing.
    start.setAudioSource(QStringLiteral("mic"));
    engine->audio().startAudio();
    ASSERT_TRUE(waitUntil([&] { return sound->isOpen("usb"); }));
    // The count of opens is compared, not isOpen: a needless restart would end with the source
    // open again and show only as one more open.
    const int opened = sound->opens("usb");
    start.setAudioSource(QStringLiteral("mic"));
    EXPECT_EQ(sound->opens("usb"), opened) << "the choice in force touches nothing";

    start.setAudioSource(QStringLiteral("system"));
    ASSERT_TRUE(waitUntil([&] { return !sound->isOpen("usb"); }))
        << "the running capture switched away from the microphone";
}

} // namespace
} // namespace corvela

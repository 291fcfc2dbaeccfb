/*
 * Drives a whole Engine through starts, stops, pauses, saves and quits, with recognizers, sound
 * server and clock under the test's control. A requested start adds a recognizer to
 * recognizers->made, and the box takes it over after the test calls open() on it and the event
 * loop has turned, so the tests open first and then wait with until(). Time limits are crossed by
 * advancing home.clock, not by real waiting. What the engine did is read from its state, its
 * captions and the log lines in home. Coroutines may outlive the call that began them, so objects
 * they use must stay alive until they end.
 */
#include "session/Engine.h"

#include "async/CoreAwait.h"
#include "audio/AudioInputDevice.h"
#include "audio/SessionSnapshot.h"
#include "platform/sound/FakeSoundServer.h"
#include "recognition/ModelStore.h"
#include "recognition/TranscriptEvent.h"
#include "session/live/SessionFinisher.h"
#include "settings/Settings.h"

#include "TestModels.h"

#include "GatedRecognizers.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using pelnor::test::waitUntil;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::GatedRecognizers;
using test::GatedTranscriber;
using test::TempHome;

// The saving side at the hand-over: keeps what it is given, and finishes when the test says.
class HeldFinisher final : public SessionFinisher {
public:
    void sessionStarted() override {}
    void sessionEnding(const std::optional<EndDraft>&) override {}
    // The draft is recorded before the wait, so a test can see the hand-over while the save is
    // still held. The promise in `releases` is a copy of the local one; setting the copy resumes
    // the coroutine.
    QCoro::Task<> finishSession(std::optional<EndDraft> draft) override {
        drafts.push_back(std::move(draft));
        if (hold) {
            pelnor::Promise<void> wait;
            releases.push_back(wait);
            co_await awaitCore(wait.future());
        }
        // Counts saves that ended, not saves that began. This writes to the finisher after the
        // wait, so a held save has to be released and finished before the finisher goes out of
        // scope.
        ++finished;
    }

    // Read once as a save begins: changing it later does not free a save that already waits.
    bool hold = false;
    std::vector<std::optional<EndDraft>> drafts;
    // Grows by one for a held save and not for one that runs straight through, so its indexes
    // match those of `drafts` as long as `hold` stays true.
    std::vector<pelnor::Promise<void>> releases;
    int finished = 0;
};

// Awaits `task` and then sets `done`; a coroutine of its own, so that nothing it uses lives
// in a temporary.
QCoro::Task<> awaitThenSet(QCoro::Task<> task, bool* done) {
    // The flag stays false while the task is suspended, which is how a test sees that a wait is
    // not over. `done` points into the test's frame and must outlive this coroutine.
    co_await std::move(task);
    *done = true;
}

// Runs at once up to the first real wait inside startSession, then goes on from the event loop.
// `started` receives the result, so a refused start would leave it false just as an unfinished one
// does.
QCoro::Task<> startThenSet(Engine* engine, bool* started) {
    *started = co_await engine->startSession("Weekly", false);
}

// The engine is a local of the test body and so is gone before TearDown runs, while the home, the
// sound server and the recognizers are still there for coroutines that have yet to end.
class LiveSession : public ::testing::Test {
protected:
    // Set on the class and not on an object, so it would carry over into later tests if TearDown
    // did not set it back to null.
    void SetUp() override { AudioInputDevice::useServer(sound); }
    void TearDown() override {
        // Starts and stops still waiting end now, with the controller gone, the loops that
        // the controller cancelled take their last turn, and the timers still running out.
        recognizers->releaseAll();
        // A coroutine resumed in one turn may queue work for the next, so one turn may not be
        // enough. The number is fixed because there is no state left here to wait on.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
        home.runOutSleeps();
        AudioInputDevice::useServer(nullptr);
    }

    // Shares the fixture's recognizers and sound server with the engine, which lets a test reach
    // what the engine made. Tests change the returned value, such as its settings or device,
    // before moving it into the Engine.
    Services services() {
        Services made = home.services();
        made.recognizers = recognizers;
        made.soundServer = sound;
        return made;
    }

    // Runs the main thread until `done` holds; false after 10 s.
    static bool until(const std::function<bool()>& done) { return waitUntil(done); }

    // Declared first and therefore destroyed last, after the sound server and the recognizers.
    TempHome home;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    std::shared_ptr<GatedRecognizers> recognizers = std::make_shared<GatedRecognizers>();
};

TEST_F(LiveSession, TheLatestOfOverlappingStartsIsInstalledAndTheOthersStopTheirOwn) {
    Engine engine(services());
    RecognizerControl& control = engine.recognizer();
    control.startRecognizerLater();
    // Overtakes the start above, which has not opened yet. Both recognizers are made within the
    // calls themselves, so their number can be checked without a turn of the event loop.
    control.startRecognizerLater();
    ASSERT_EQ(recognizers->made.size(), 2u);
    auto first = recognizers->made[0];
    auto second = recognizers->made[1];
    EXPECT_EQ(first->kind, "speechAnalyzer");
    EXPECT_EQ(first->language, "en-US");

    // Audio captured while both load is kept for the one that will be installed.
    const std::vector<float> samples(16'000 * 2 + 5'440, 0.1f); // 2.34 s
    // Nothing is installed yet, so the box has to keep these samples for whichever start wins.
    control.box().feed(std::make_shared<PcmBuffer>(PcmBuffer{16'000, 1, samples}), samples);

    first->open();
    // The overtaken start still opens, finds that it is no longer the latest and stops its own
    // recognizer. The box stays empty and the kept audio is not spent on it.
    ASSERT_TRUE(until([&] { return first->stopped; }));
    EXPECT_EQ(control.box().current(), nullptr);
    EXPECT_EQ(first->fedSamples, 0u);

    second->open();
    ASSERT_TRUE(until([&] { return control.box().current() == second; }));
    EXPECT_EQ(second->fedSamples, samples.size());
    // The enumerator `whisper` belongs to the recognizer whose kind is "speechAnalyzer" and which
    // the log calls apple; the names differ but mean the same choice.
    EXPECT_EQ(control.runningEngine(), RecognizerEngine::whisper);
    EXPECT_EQ(control.runningLanguage(), "en-US");
    // 37,440 samples at 16,000 a second make 2.34 s, which the log gives with one decimal as 2.3.
    EXPECT_TRUE(home.hasLogLine("[asr] replayed 2.3s kept while apple loaded"));
    // The samples went straight into the box and not through the engine's audio, so the clock
    // still stood at 0 when they were replayed. Their first sample therefore lies at 0 - 37,440.
    EXPECT_EQ(control.clockOrigin(), -static_cast<std::int64_t>(samples.size()));

    // A switch while it runs: the old one hears everything until the new one is installed.
    control.startRecognizerLater();
    auto third = recognizers->made[2];
    control.box().feed(std::make_shared<PcmBuffer>(PcmBuffer{16'000, 1, samples}), samples);
    // The running recognizer has now heard the replay and this buffer, 74,880 samples. Since
    // nothing was kept back for the third, it starts with none and no second replay is logged.
    EXPECT_EQ(second->fedSamples, 2 * samples.size());
    third->open();
    ASSERT_TRUE(until([&] { return second->stopped; }));
    EXPECT_EQ(control.box().current(), third);
    EXPECT_EQ(third->fedSamples, 0u);
    EXPECT_EQ(home.logLines("[asr] replayed").size(), 1);
}

TEST_F(LiveSession, TheRecognizerChoiceFollowsTheEngineTheLanguageAndWhatIsInstalled) {
    struct Case {
        const char* engine;
        bool classicSpeech;
        QStringList analyzerLanguages;
        const char* made; // none: nothing is started
        // Null where no message is checked; otherwise the full log line in both languages.
        const char* message;
    };
    // The later rows each change one input of the first: no analyzer language, then classic speech
    // switched on, then another engine.
    const Case cases[] = {
        {"apple", false, {"en-US"}, "speechAnalyzer", nullptr},
        // No model and no hub to fetch one from: the classic recognizer gives captions.
        {"apple", false, {}, "classic", nullptr},
        {"apple", true, {"en-US"}, "classic", nullptr},
        {"qwen",
         false,
         {"en-US"},
         nullptr,
         "[精细识别/Precise ASR] 模型未下载：设置 → 精细识别模型 → 下载 / model not "
         "downloaded: Settings → Precise recognition model → Download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        // The recognizers are shared by all rows; without this, made[0] would still be the one
        // from the row before.
        recognizers->made.clear();
        recognizers->analyzerLanguages = c.analyzerLanguages;
        Services made = services();
        // All four settings are written in every row and before the Engine is built, so no row
        // depends on what an earlier one stored.
        made.settings->setValue("defaultLanguage", QStringLiteral("en"));
        made.settings->setValue("engine", QString::fromLatin1(c.engine));
        made.settings->setValue("language", QStringLiteral("en-US"));
        made.settings->setValue("classicSpeech", c.classicSpeech);
        Engine engine(std::move(made));
        RecognizerControl& control = engine.recognizer();
        control.startRecognizerLater();
        if (c.made) {
            ASSERT_EQ(recognizers->made.size(), 1u);
            EXPECT_EQ(recognizers->made[0]->kind, c.made);
            recognizers->made[0]->open();
            ASSERT_TRUE(until([&] { return control.box().current() != nullptr; }));
        } else {
            EXPECT_TRUE(recognizers->made.empty());
            // The refusal is decided within the call: no start is left running, so there is
            // nothing to wait for.
            EXPECT_FALSE(control.lastStart().running());
        }
        // The string_view makes this compare the characters; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(control.localModelMissing(), c.engine == std::string_view("qwen"));
        if (c.message) {
            EXPECT_TRUE(home.hasLogLine(c.message));
            ASSERT_FALSE(engine.captions().captions().lines.empty());
            // The log keeps both languages, while the caption shows the part after the slash,
            // because defaultLanguage is "en".
            EXPECT_EQ(engine.captions().captions().lines.back().text,
                      "model not downloaded: Settings → Precise recognition model → Download");
        }
        // Ends recognition while this row's engine still exists. In the refused row nothing runs,
        // and the stop returns all the same.
        QCoro::waitFor(control.stopRecognizer());
    }
}

TEST_F(LiveSession, AFailedStartKeepsTheRunningRecognizerAndTellsTheUser) {
    Engine engine(services());
    RecognizerControl& control = engine.recognizer();
    control.startRecognizerLater();
    recognizers->made[0]->open();
    ASSERT_TRUE(until([&] { return control.box().current() != nullptr; }));

    // Makes the next start choose the classic recognizer, although the failure is still logged
    // under [apple], the stored engine.
    engine.services().settings->setValue("classicSpeech", true);
    control.startRecognizerLater();
    // A text given to open() makes the start fail with that text; open() without one lets it
    // succeed.
    recognizers->made[1]->open(QStringLiteral("no model for en-US"));
    // A failed start leaves the box as it was, so the end of the start itself is what can be
    // waited for.
    ASSERT_TRUE(until([&] { return !control.lastStart().running(); }));
    EXPECT_EQ(control.box().current(), recognizers->made[0]);
    EXPECT_TRUE(home.hasLogLine("[apple] 启动失败 / failed to start: no model for en-US"));
    EXPECT_EQ(engine.captions().captions().lines.back().text,
              "failed to start: no model for en-US");

    // Nothing running: the audio kept for the failed start is dropped.
    QCoro::waitFor(control.stopRecognizer());
    control.startRecognizerLater();
    const std::vector<float> samples(1'600, 0.1f);
    control.box().feed(std::make_shared<PcmBuffer>(PcmBuffer{16'000, 1, samples}), samples);
    // The start is still pending and no recognizer is installed, so all 1,600 samples wait in the
    // box. This shows that the 0 below comes from the failure.
    EXPECT_EQ(control.box().bufferedSamples(), 1'600);
    recognizers->made[2]->open(QStringLiteral("broken"));
    ASSERT_TRUE(until([&] { return !control.lastStart().running(); }));
    EXPECT_EQ(control.box().bufferedSamples(), 0);
    EXPECT_EQ(control.box().current(), nullptr);
}

TEST_F(LiveSession, AStopThatHangsGivesUpAfterEightSeconds) {
    Engine engine(services());
    RecognizerControl& control = engine.recognizer();
    control.startRecognizerLater();
    auto hanging = recognizers->made[0];
    hanging->open();
    ASSERT_TRUE(until([&] { return control.box().current() != nullptr; }));
    // From here a stop of this recognizer stays pending until releaseStop().
    hanging->holdStop();

    bool returned = false;
    auto stopping = awaitThenSet(control.stopRecognizer(), &returned);
    // The box and the running engine are cleared before the wait for the recognizer begins, so
    // both are checked without a turn of the event loop. Audio that arrives during the wait no
    // longer goes to the hanging recognizer.
    EXPECT_EQ(control.box().current(), nullptr);
    EXPECT_FALSE(control.runningEngine());
    // One millisecond short of the limit: 7,999 + 1 = 8,000. The turn of the event loop gives a
    // stop that gave up too early the chance to show itself.
    home.clock->advance(7'999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(returned);
    home.clock->advance(1ms);
    ASSERT_TRUE(until([&] { return returned; }));
    EXPECT_TRUE(home.hasLogLine(
        "[asr] recognizer did not stop within 8 s; going on without its last words"));
    // The recognizer's own stop is still pending although the engine has gone on; this lets it
    // end.
    hanging->releaseStop();
}

TEST_F(LiveSession, AStartCreatesTheProjectAndAnUpdateThatIsRequiredRefuses) {
    Services made = services();
    bool required = true;
    // Asked anew at a start, and it reads `required` by reference, so changing the variable is
    // enough to let the second start through.
    made.updateRequired = [&] { return required; };
    Engine engine(std::move(made));
    EXPECT_FALSE(QCoro::waitFor(engine.startSession("Weekly", false)));
    EXPECT_EQ(engine.session().lastEventSummaryText(), "Update to the new version first");
    EXPECT_FALSE(engine.eventActive());

    required = false;
    const auto speakerSession = engine.speakers().sessionGeneration();
    // A name of nothing but blanks counts as no name, and the session goes to the default project
    // 默认, which is created here.
    EXPECT_TRUE(QCoro::waitFor(engine.startSession("  \t ", false)));
    EXPECT_NE(engine.speakers().sessionGeneration(), speakerSession)
        << "the speakers start the session afresh too";
    EXPECT_TRUE(engine.eventActive());
    // The refusal's text from the first attempt is cleared by a start that succeeds.
    EXPECT_FALSE(engine.session().lastEventSummary());
    EXPECT_EQ(engine.services().settings->string("lastProject"), "默认");
    EXPECT_EQ(engine.knowledge().targetProject(), "默认");
    ASSERT_EQ(engine.knowledge().kbProjects().size(), 1u);
    EXPECT_EQ(engine.knowledge().kbProjects()[0].name, "默认");
    EXPECT_TRUE(home.hasLogLine("[event] started, project=默认"));
    // No input device on this sound server: the capture says so among the captions.
    EXPECT_EQ(home.logLines("[Audio] 无法打开音频输入 / cannot open audio input: ").size(), 1);
    // The missing input device does not stop the start: the session is active and its recognizer
    // is made. The refused attempt made none, or there would be two.
    ASSERT_EQ(recognizers->made.size(), 1u);
}

TEST_F(LiveSession, EndedSessionsAreHandedOverInTurnAndAStartWaitsTwentySecondsForTheLast) {
    Engine engine(services());
    HeldFinisher finisher;
    finisher.hold = true;
    // The engine gets a plain pointer, so the finisher has to outlive the saves it is given.
    engine.session().setFinisher(&finisher);

    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    auto first = recognizers->made[0];
    first->open();
    ASSERT_TRUE(until([&] { return engine.recognizer().box().current() != nullptr; }));
    const EndDraft draft{"Weekly sync", home.clock->wall() - 1h, home.clock->wall(), {}, "Weekly"};
    // Returns at once with the session already inactive. Stopping the recognizer and handing over
    // the draft happen in later turns of the event loop, hence the wait below.
    engine.endSession(draft);
    EXPECT_FALSE(engine.eventActive());
    EXPECT_EQ(engine.session().lastEventSummaryText(), "Saving the last session…");
    ASSERT_TRUE(until([&] { return finisher.drafts.size() == 1; }));
    EXPECT_EQ(finisher.drafts[0], draft);
    // Recognition stopped and listening released before the hand-over.
    EXPECT_TRUE(first->stopped);
    EXPECT_FALSE(engine.asrEnabled());
    engine.endSession(std::nullopt); // nothing runs: nothing happens
    EXPECT_EQ(finisher.drafts.size(), 1u);

    // The next start waits at most 20 s for that save.
    bool started = false;
    // The first save is still held, so the time limit is the one thing that can end this wait:
    // 19,999 ms is not enough, 20,000 ms is.
    auto starting = startThenSet(&engine, &started);
    home.clock->advance(19'999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(started);
    home.clock->advance(1ms);
    ASSERT_TRUE(until([&] { return started; }));
    EXPECT_TRUE(home.hasLogLine(
        "[event] the previous session was still saving after 20 s; starting anyway"));
    EXPECT_TRUE(engine.asrEnabled());

    // Ending without a draft discards the session. The summary says so at once, but the finisher
    // hears of it after the save before it, as an empty draft.
    engine.endSession(std::nullopt);
    EXPECT_EQ(engine.session().lastEventSummaryText(), "Last session discarded");
    QCoreApplication::processEvents();
    EXPECT_EQ(finisher.drafts.size(), 1u) << "the discard waits for the save before it";
    // The old saves go on in the background, in turn.
    finisher.releases[0].set({});
    ASSERT_TRUE(until([&] { return finisher.drafts.size() == 2; }));
    EXPECT_FALSE(finisher.drafts[1]);
    finisher.releases[1].set({});
    // Both saves have to end inside the test, because they write to the local finisher when they
    // resume.
    ASSERT_TRUE(until([&] { return finisher.finished == 2; }));
}

TEST_F(LiveSession, TheEndFormPausesListeningAndGivesBackOnlyWhatItTook) {
    Engine engine(services());
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    engine.pauseForEnding();
    EXPECT_TRUE(engine.session().pausedForEnding());
    EXPECT_FALSE(engine.asrEnabled());
    // The default passed here is true, so a false result can come from nothing but a stored value:
    // the pause is written to the settings too.
    EXPECT_FALSE(engine.services().settings->boolean("asrEnabled", true));
    EXPECT_EQ(home.logLines("[audio] paused").size(), 1);
    engine.resumeFromEnding();
    EXPECT_TRUE(engine.asrEnabled());
    EXPECT_EQ(home.logLines("[audio] resumed").size(), 1);

    // Listening the user turned off stays off.
    engine.setAsrEnabled(false);
    engine.setAsrEnabled(false);
    // One line from pauseForEnding() above and one from the two calls here; turning off what is
    // already off logs nothing.
    EXPECT_EQ(home.logLines("[audio] paused").size(), 2);
    engine.pauseForEnding();
    // Listening was off already, so the form took nothing. With this flag false,
    // resumeFromEnding() has nothing to give back.
    EXPECT_FALSE(engine.session().pausedForEnding());
    engine.resumeFromEnding();
    EXPECT_FALSE(engine.asrEnabled());
}

TEST_F(LiveSession, ChoosingARecognizerOrALanguageStoresItAndRestartsRecognitionOnce) {
    Services made = services();
    // Makes the precise engine one of the two refused below; the classic one is refused because of
    // the platform.
    made.device.preciseAllowed = false;
    Engine engine(std::move(made));
    RecognizerControl& control = engine.recognizer();
    Settings& settings = *engine.services().settings;

    // Refusals change nothing and start nothing.
    for (const RecognizerEngine refused : {RecognizerEngine::precise, RecognizerEngine::classic}) {
        control.selectRecognizer(refused);
        EXPECT_EQ(control.engine(), RecognizerEngine::whisper) << storedName(refused).toStdString();
    }
    EXPECT_TRUE(home.hasLogLine("This computer cannot run the precise model in real time"));
    EXPECT_TRUE(home.hasLogLine("The basic model is not available on Linux"));
    control.selectRecognizer(RecognizerEngine::whisper); // already chosen
    // Covers three calls: two refusals and one choice that was already in force.
    EXPECT_TRUE(recognizers->made.empty());

    control.setLanguage("de-DE");
    EXPECT_EQ(settings.string("language"), "de-DE");
    // The new language starts a recognizer even though none was running. Setting the same language
    // again is no change and leaves the count at 1.
    ASSERT_EQ(recognizers->made.size(), 1u);
    control.setLanguage("de-DE");
    EXPECT_EQ(recognizers->made.size(), 1u);
    control.setPreciseModelSize("1.7B", false);
    EXPECT_EQ(settings.string("qwenModelSize"), "1.7B");
    EXPECT_EQ(recognizers->made.size(), 1u) << "only stored while the analyzer is chosen";
}

TEST_F(LiveSession, TheCaptionsLanguageIsGuessedFromTheLastLines) {
    Engine engine(services());
    RecognizerControl& control = engine.recognizer();
    CaptionControl& captions = engine.captions();
    // No lines yet, so there is nothing to guess from and the result is empty.
    EXPECT_FALSE(control.dominantCaptionLanguage(3));
    captions.commitLine("Das ist", std::nullopt, std::nullopt, 0, true, std::nullopt);
    captions.commitLine("The meeting will start at nine tomorrow morning", std::nullopt,
                        std::nullopt, 0, true, std::nullopt);
    captions.commitLine("Please bring the budget report and the minutes of the last meeting",
                        std::nullopt, std::nullopt, 0, true, std::nullopt);
    // Looks at the last two lines, both English; the German line is the third from the end and has
    // no say.
    EXPECT_EQ(control.dominantCaptionLanguage(2), "en-US");
    // Two characters are too few to judge by, and with a window of 1 this is the one line looked
    // at.
    captions.commitLine("ok", std::nullopt, std::nullopt, 0, true, std::nullopt);
    EXPECT_FALSE(control.dominantCaptionLanguage(1)) << "fewer than 4 characters";
    EXPECT_FALSE(control.dominantCaptionLanguage(0));
}

TEST_F(LiveSession, QuitWaitsForTheRunningSaveThenStopsTheRecognizer) {
    Engine engine(services());
    HeldFinisher finisher;
    finisher.hold = true;
    engine.session().setFinisher(&finisher);
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    recognizers->made[0]->open();
    ASSERT_TRUE(until([&] { return engine.recognizer().box().current() != nullptr; }));
    engine.endSession(EndDraft{"Weekly", home.clock->wall(), home.clock->wall(), {}, "Weekly"});
    ASSERT_TRUE(until([&] { return finisher.releases.size() == 1; }));

    // The save ends while quitting waits for it.
    QTimer::singleShot(0, [&] { finisher.releases[0].set({}); });
    // The timer set above cannot fire until the event loop turns, and that happens inside this
    // call. A finished save right after it thus shows that quitting waited and kept the loop
    // running.
    engine.prepareToQuit();
    EXPECT_EQ(finisher.finished, 1);
    EXPECT_TRUE(home.logLines("[app] the last session").isEmpty());
    // Its recognizer was stopped by the save; none is left to stop.
    EXPECT_TRUE(home.logLines("[app] recognizer").isEmpty());
}

// A quit that cannot wait for the last session's save (a logout's time runs out) keeps its
// crash copy, so that the next launch recovers the meeting whole.
TEST_F(LiveSession, AQuitThatCannotWaitForTheSaveKeepsTheCrashCopy) {
    Engine engine(services());
    HeldFinisher finisher;
    finisher.hold = true;
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    engine.captions().commitLine("The only line", std::nullopt, std::nullopt, 0, true,
                                 std::nullopt);
    // The crash copy has to be on disk before the session ends, since what happens to it
    // afterwards is the point of the test.
    ASSERT_TRUE(engine.records().writeSessionSnapshot(true));
    engine.session().setFinisher(&finisher);
    engine.endSession(EndDraft{"Weekly", home.clock->wall(), home.clock->wall(), {}, "Weekly"});
    ASSERT_TRUE(until([&] { return finisher.releases.size() == 1; }));

    QTimer::singleShot(0, [&] { home.clock->advance(21s); });
    // Inside this call the timer moves the clock 21 s on, past the 20 s limit, while the save is
    // still held. Quitting then gives up on the save, and the count of finished saves stays 0.
    engine.prepareToQuit();
    EXPECT_EQ(finisher.finished, 0);
    EXPECT_TRUE(
        home.hasLogLine("[app] the last session was still saving after 20 s; exiting anyway"));
    const auto kept = SessionSnapshot::read();
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->record.lines.size(), 1u);
    EXPECT_EQ(kept->record.lines[0].text, "The only line");
    // The save still running resumes on the main thread: let it end while the finisher lives.
    finisher.releases[0].set({});
    ASSERT_TRUE(until([&] { return finisher.finished == 1; }));
}

// A pause ends the line it cut off: the words the recognizer left unfinished become a line
// of their own, once, and the first line after the pause begins after it.
TEST_F(LiveSession, APauseEndsThePartialLineItInterrupted) {
    Engine engine(services());
    ASSERT_TRUE(QCoro::waitFor(engine.startSession("Weekly", false)));
    recognizers->made[0]->open();
    ASSERT_TRUE(until([&] { return engine.recognizer().box().current() != nullptr; }));
    CaptionControl& captions = engine.captions();
    // With T for this moment, the partial begins at T and the pause comes at T + 2 s, so the cut
    // line is to start at T and carry the time T + 2 s.
    const auto before = home.clock->wall();
    captions.handleTranscriptEvent(TranscriptEvent::Partial{"we were saying"});
    home.clock->advance(2s);
    const auto pausedAt = home.clock->wall();
    engine.setAsrEnabled(false);
    // The line is ended by a task that goes on after setAsrEnabled() has returned; reading the
    // archive earlier could find it empty.
    ASSERT_TRUE(until([&] { return !engine.session().pauseFlush().running(); }));
    // A reference, so the checks after the pause see the model as it is then.
    const CaptionModel& model = captions.captions();
    ASSERT_EQ(model.archive.size(), 1u);
    // The archive is ordered by key, so its first and last entries are the oldest and the newest
    // line, whatever numbers they were given.
    const int cut = model.archive.begin()->first;
    EXPECT_EQ(model.archive.at(cut), "we were saying");
    EXPECT_EQ(model.starts.at(cut), before);
    EXPECT_EQ(model.times.at(cut), pausedAt);
    EXPECT_FALSE(model.partialActive);

    home.clock->advance(5min);
    const auto resumedAt = home.clock->wall();
    engine.setAsrEnabled(true);
    home.clock->advance(3s);
    captions.handleTranscriptEvent(TranscriptEvent::Final{"after the pause"});
    ASSERT_EQ(model.archive.size(), 2u);
    const int next = model.archive.rbegin()->first;
    EXPECT_EQ(model.archive.at(next), "after the pause");
    // No partial came before this final text, so its start has to be worked out. The session
    // resumed at T + 2 s + 5 min and the text came 3 s later; the start may lie in those 3 s but
    // not before them.
    EXPECT_GE(model.starts.at(next), resumedAt) << "not dated inside the pause";
}

TEST_F(LiveSession, QuitStopsTheRunningRecognizer) {
    Engine engine(services());
    engine.recognizer().startRecognizerLater();
    auto running = recognizers->made[0];
    running->open();
    ASSERT_TRUE(until([&] { return engine.recognizer().box().current() != nullptr; }));
    // No session was started, so there is no save to wait for and the stop falls to this call. It
    // is complete on return, which is why the checks below need no until().
    engine.prepareToQuit();
    EXPECT_TRUE(running->stopped);
    EXPECT_EQ(engine.recognizer().box().current(), nullptr);
    EXPECT_FALSE(engine.recognizer().runningEngine());
    EXPECT_TRUE(home.hasLogLine("[app] recognizer stopped"));
}

TEST_F(LiveSession, CapturedAudioReachesTheDiarizerAndTheRecognizersOriginIsItsPosition) {
    pelnor::test::install_test_model("sortformer-tiny.onnx",
                                     ModelStore::sortformerPath().toStdString());
    Engine engine(services());
    engine.speakers().applySpeakerSettings();
    // The diarizer is loaded by a task in the background, and speakerTagger() is asked for it once
    // that has ended.
    ASSERT_TRUE(until([&] { return !engine.speakers().loadTask().running(); }));
    const auto diarizer = engine.speakers().speakerTagger();
    ASSERT_TRUE(diarizer);

    engine.audio().startAudio();
    // startAudio() comes after the load, and the audio side holds the very diarizer that the
    // speakers loaded.
    EXPECT_EQ(engine.audio().diarizer(), diarizer);
    const std::vector<float> samples(16'000, 0.01f);
    engine.recognizer().startRecognizerLater();
    // Goes through the engine's audio and not straight into the box, so the clock and the diarizer
    // advance as well. The recognizer is still shut, and the box keeps the second for it.
    engine.audio().deliverAudio(std::make_shared<PcmBuffer>(PcmBuffer{16'000, 1, samples}),
                                samples);
    EXPECT_EQ(diarizer->cursor(), 16'000);
    EXPECT_EQ(engine.audio().audioClock().cursor(), 16'000);
    recognizers->made[0]->open();
    ASSERT_TRUE(until([&] { return engine.recognizer().box().current() != nullptr; }));
    // The replayed second starts at both scales' position 0.
    EXPECT_EQ(engine.recognizer().clockOrigin(), 0);
    EXPECT_EQ(engine.recognizer().transcriberOrigin(), 0);
    EXPECT_EQ(recognizers->made[0]->fedSamples, samples.size());
    // Removes the whole models folder, not just the file installed above.
    std::filesystem::remove_all(ModelStore::modelsFolder().toStdString());
}

} // namespace
} // namespace corvela

/*
 * Runs the engine's periodic loops on a clock the test moves by hand, and checks what they log,
 * show and ask of the language model. Moving the clock makes a sleeping loop due, but its code
 * runs when the event loop turns, so the helpers pair the two. Log and status lines serve as the
 * evidence, and they are often counted again after further ticks to show that a repeated tick
 * stays quiet. The fallback test brings a rig with a scripted model service instead of the
 * fixture.
 */
#include "session/Engine.h"

#include "audio/AudioInputDevice.h"
#include "platform/sound/FakeSoundServer.h"
#include "recognition/ModelStore.h"
#include "settings/Settings.h"
#include "speakers/diarizer/SpeakerDiarizer.h"

#include "ModelServerRig.h"
#include "StatusLines.h"
#include "TempHome.h"
#include "TestModels.h"
#include "WaitUntil.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using test::TempHome;

using test::statusLines;

// The whole controller in a temporary home with the on-device model as its language model;
// the test drives the clock, and the loops end with the test.
class SessionLoopsTest : public ::testing::Test {
protected:
    void SetUp() override { AudioInputDevice::useServer(sound); }
    void TearDown() override {
        engine.reset();
        // The cancelled loops take their last turn.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
        AudioInputDevice::useServer(nullptr);
    }

    Engine& make() {
        Services services = home.services();
        services.soundServer = sound;
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        engine = std::make_unique<Engine>(std::move(services));
        return *engine;
    }

    // Moves the clock on by `step` and lets the main thread run what became due, `times`
    // times.
    void pass(std::chrono::milliseconds step, int times = 1) {
        // The events are handled after each step, so a loop can wake and go back to sleep before
        // the clock moves again. Many short steps therefore give it many ticks, where one long
        // step may give it a single one.
        for (int i = 0; i < times; ++i) {
            home.clock->advance(step);
            for (int turn = 0; turn < 5; ++turn) {
                QCoreApplication::processEvents();
            }
        }
    }

    // Moves the clock a second at a time until `done` holds; false after 10 s of real time.
    bool passUntil(const std::function<bool()>& done) {
        // Events are handled between the checks. The condition is tested before the clock moves,
        // so the clock stands still once it holds.
        return QTest::qWaitFor(
            [&] {
                if (done()) {
                    return true;
                }
                home.clock->advance(1s);
                return false;
            },
            10'000);
    }

    TempHome home;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    std::unique_ptr<Engine> engine;
};

TEST_F(SessionLoopsTest, ANotesErrorIsShownOnceAndItsRecoveryOnce) {
    // Two failures and then a usable answer: the first failure is shown, the second is passed over
    // and the third call brings the recovery.
    home.onDeviceModel->script({std::unexpected(OnDeviceError{.description = "model crashed"}),
                                std::unexpected(OnDeviceError{.description = "model crashed"}),
                                std::string("- The budget was agreed.")});
    Engine& e = make();
    // The ticks need both a language model and listening; without either, no call would come and
    // the waits below would run out.
    ASSERT_TRUE(e.aiAvailable());
    ASSERT_TRUE(e.asrEnabled());
    for (int i = 0; i < 40; ++i) {
        e.notes().feedNotesAndQuestions(QStringLiteral("Alice: line %1 about the budget").arg(i));
    }
    e.loops().startPeriodicTasks();

    // Failure and recovery lines share this prefix, so the count goes from 1 to 2 when the notes
    // recover.
    const auto errors = [&] { return home.logLines(QStringLiteral("[笔记/Notes] ")); };
    ASSERT_TRUE(passUntil([&] { return !errors().isEmpty(); }));
    EXPECT_TRUE(
        errors()[0].startsWith(QStringLiteral("[笔记/Notes] 笔记更新失败 / notes update failed: ")))
        << errors()[0].toStdString();
    EXPECT_TRUE(statusLines(e).last().startsWith(QStringLiteral("notes update failed: ")));
    // The retry fails the same way: nothing more is shown.
    ASSERT_TRUE(passUntil([&] { return home.onDeviceModel->calls().size() >= 2; }));
    // The call has been made, but its outcome is handled afterwards; a few more ticks give a
    // second message time to appear.
    pass(1s, 3);
    EXPECT_EQ(errors().size(), 1);

    ASSERT_TRUE(passUntil([&] { return errors().size() == 2; }));
    EXPECT_EQ(errors()[1], "[笔记/Notes] 已恢复 / recovered");
    EXPECT_TRUE(e.notesMarkdown().contains(QStringLiteral("The budget was agreed.")));
    pass(1s, 3);
    EXPECT_EQ(errors().size(), 2);
}

TEST_F(SessionLoopsTest, TheEnginesTickOnlyWithALanguageModelAndListeningOn) {
    struct Case {
        const char* name;
        OnDeviceModel::State model;
        bool listening;
    };
    // Each row takes away one condition and leaves the other in place. The second sets the model
    // back to available, because the home is shared and the first had switched it off.
    for (const Case& c : {Case{"no language model", OnDeviceModel::State::NotInstalled, true},
                          Case{"listening off", OnDeviceModel::State::Available, false}}) {
        SCOPED_TRACE(c.name);
        home.onDeviceModel->setState(c.model);
        Engine& e = make();
        e.recognizer().storeAsrEnabled(c.listening);
        for (int i = 0; i < 40; ++i) {
            e.notes().feedNotesAndQuestions(QStringLiteral("Bob: point %1").arg(i));
        }
        const QString before = e.notesMarkdown();
        e.loops().startPeriodicTasks();
        // Two minutes in steps of a second, with 40 lines waiting to be worked on, so a loop that
        // did tick would have called the model.
        pass(1s, 120);
        EXPECT_TRUE(home.onDeviceModel->calls().empty());
        EXPECT_EQ(e.notesMarkdown(), before);
        // Ends this engine and its loops before the next one is made.
        engine.reset();
    }
}

TEST_F(SessionLoopsTest, AQuestionsTickLogsTheItemCountOnlyWhenItChanges) {
    Engine& e = make();
    e.loops().startPeriodicTasks();
    // The count is 0 from the beginning, and ticks that find it unchanged log nothing.
    pass(1s, 3);
    EXPECT_TRUE(home.logLines("[qa] items: ").isEmpty());

    const auto asked = e.notes().questions()->ask("What is the budget?");
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return asked.ready(); }));
    // The answer being ready is not enough: the item appears in the controller's list at a later
    // tick, so the clock has to move on.
    ASSERT_TRUE(passUntil([&] { return !e.notes().qaItems().empty(); }));
    EXPECT_EQ(home.logLines("[qa] items: "), QStringList{"[qa] items: 0 -> 1"});
    EXPECT_EQ(e.notes().qaItems()[0].question, "What is the budget?");
    pass(1s, 5);
    EXPECT_EQ(home.logLines("[qa] items: ").size(), 1);
}

// The ticks say once when the service fails and the on-device model stands in, and once when
// the service answers again; a service that is not set up is never announced as down.
TEST(SessionLoopsFallback, TheSwitchToTheOnDeviceModelAndBackIsAnnouncedOnce) {
    using namespace test::model;
    Rig rig;
    // Atomic, so the test can flip it whichever thread the reply function runs on.
    std::atomic<bool> down = true;
    rig.answerWith([&](Ask, const std::string&) {
        return down ? Reply{.status = 503, .body = R"({"error":"overloaded"})"}
                    : Reply{.body = completion("Fine.")};
    });
    // One on-device answer is scripted, for the question asked while the service is down; the
    // second question has to be answered by the service.
    rig.home.onDeviceModel->script({std::string("On device.")});
    Engine engine(rig.services({{QStringLiteral("captionCorrection"), false},
                                {QStringLiteral("defaultLanguage"), QStringLiteral("en")}}));
    // Listening off: the ticks only watch the fallback.
    engine.recognizer().storeAsrEnabled(false);
    engine.loops().startPeriodicTasks();
    // Counts by prefix: "[AI] API" matches both the failure and the recovery line, while the
    // longer prefixes pick out one of them.
    const auto announced = [&](const char* prefix) { return rig.home.logLines(prefix).size(); };
    const auto turns = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            rig.home.clock->advance(1s);
            // The short real wait handles events and leaves the model server time to work, which
            // moving the test clock alone would not.
            QTest::qWait(1);
        }
    };
    // A failed ASSERT in here leaves the lambda and not the test, and it needs a function that
    // returns nothing.
    const auto ask = [&](const char* expected) {
        auto answer = engine.ai().llm()->chat("You are brief.", "Say hello.", 30.0);
        ASSERT_TRUE(waitUntil([&] { return answer.ready(); }));
        ASSERT_TRUE(answer.get()) << answer.get().error().message();
        EXPECT_EQ(*answer.get(), expected);
    };
    turns(10);
    // The service would fail already, but nobody has asked it anything, so there is nothing to
    // announce.
    EXPECT_EQ(announced("[AI] API"), 0);

    ask("On device.");
    EXPECT_EQ(announced("[fm] ok "), 1) << "the on-device model logs to the controller's log";
    // The announcement comes from a tick and not from the question itself, so the clock is moved
    // until one has seen the change.
    ASSERT_TRUE(waitUntil([&] {
        rig.home.clock->advance(1s);
        return announced("[AI] API 不可用（") == 1;
    }));
    const QString line = rig.home.logLines("[AI] API 不可用（").front();
    EXPECT_TRUE(line.contains(u"503")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(u"），已切换到本机模型 / API down, using the on-device model"))
        << line.toStdString();
    EXPECT_TRUE(statusLines(engine).last().contains(u"API down, using the on-device model"));
    turns(10);
    EXPECT_EQ(announced("[AI] API 不可用（"), 1);

    // Past the service's pause it is asked again, and answers.
    down = false;
    rig.home.clock->advance(31s);
    ask("Fine.");
    ASSERT_TRUE(waitUntil([&] {
        rig.home.clock->advance(1s);
        return announced("[AI] API 已恢复 / API recovered") == 1;
    }));
    turns(10);
    // One line for the failure and one for the recovery; the ten ticks after each added none.
    EXPECT_EQ(announced("[AI] API"), 2);
    engine.loops().stopPeriodicTasks();
}

TEST_F(SessionLoopsTest, TheMeterFollowsTheRecentAudioWithTheGainOfTheMicrophone) {
    // Two microphones that differ in name and id: the first is expected to get a gain of 300, the
    // second the same 15 as when none is chosen.
    sound->setSources({{1, "bh", "BlackHole 2ch", 16'000, 1, false},
                       {2, "usb", "USB Microphone", 16'000, 1, false}});
    Engine& e = make();
    Settings& settings = *e.services().settings;
    settings.setValue("audioSource", QStringLiteral("mic"));
    EXPECT_EQ(e.loops().meterGain(), 15.0f) << "no microphone";
    settings.setValue("audioDevice", QStringLiteral("bh"));
    e.audio().startAudio();
    // Read after startAudio has run with the new device setting, as is done for the second device
    // below.
    EXPECT_EQ(e.loops().meterGain(), 300.0f);
    settings.setValue("audioDevice", QStringLiteral("usb"));
    e.audio().startAudio();
    EXPECT_EQ(e.loops().meterGain(), 15.0f);
    // Capture is stopped, so the samples delivered by hand below are the sound the meter has to
    // show.
    e.audio().stopCapture();

    e.loops().startPeriodicTasks();
    const std::vector<float> samples(16'000, 0.05f);
    e.audio().deliverAudio(std::make_shared<PcmBuffer>(PcmBuffer{16'000, 1, samples}), samples);
    // Delivering sound does not move the meter by itself; the next tick of the levels loop does.
    EXPECT_TRUE(std::ranges::all_of(e.audio().meter().levels(), [](float v) { return v == 0; }));
    pass(SessionLoops::kLevelsInterval);
    EXPECT_TRUE(std::ranges::any_of(e.audio().meter().levels(), [](float v) { return v > 0.02f; }));

    // While listening is off the meter is left alone.
    e.audio().meter().update(QList<float>(60, 0.0f));
    e.recognizer().storeAsrEnabled(false);
    pass(SessionLoops::kLevelsInterval, 3);
    EXPECT_TRUE(std::ranges::all_of(e.audio().meter().levels(), [](float v) { return v == 0; }));
}

TEST_F(SessionLoopsTest, EveryMinuteTheReportLogsThePerformanceAndTheDiarizersFigures) {
    // Put in place before the speaker settings are applied, because that is what sets off the
    // loading of the model.
    pelnor::test::install_test_model("sortformer-tiny.onnx",
                                     ModelStore::sortformerPath().toStdString());
    Engine& e = make();
    e.speakers().applySpeakerSettings();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !e.speakers().loadTask().running(); }));
    const auto diarizer = e.speakers().speakerTagger();
    ASSERT_TRUE(diarizer);
    e.loops().startPeriodicTasks();

    // 59 seconds bring no report, and the next one completes the minute.
    pass(59s);
    EXPECT_TRUE(home.logLines("[perf] ").isEmpty());
    pass(1s);
    EXPECT_EQ(home.logLines("[perf] cpu=").size(), 1);
    EXPECT_TRUE(home.logLines("[speaker] last 60s").isEmpty()) << "a minute without diarizer calls";

    (void)diarizer->lineSpeakers(0, 1);
    (void)diarizer->lineSpeakers(0, 1);
    pass(60s);
    EXPECT_EQ(home.logLines("[speaker] last 60s: "),
              QStringList{"[speaker] last 60s: 2 lines, 0 inferences, 0 ms total, 0 speakers"});

    // The recent audio goes to the log folder on request, while a session runs.
    const QString dump = e.services().folders.logs + QStringLiteral("/last-audio.wav");
    const std::vector<float> samples(16'000, 0.1f);
    diarizer->push(samples);
    e.services().settings->setValue("debugAudioDump", true);
    // The setting alone is not enough: this report passes without a session, so no file may
    // appear.
    pass(60s);
    EXPECT_FALSE(QFileInfo::exists(dump)) << "no session runs";
    // Sets the flag directly, which spares the test a full session start.
    e.session().setEventActive(true);
    pass(60s);
    // The file is waited for, as it need not be there the moment the clock has moved.
    EXPECT_TRUE(pelnor::test::waitUntil([&] { return QFileInfo::exists(dump); }));
    e.session().setEventActive(false);
    std::filesystem::remove_all(ModelStore::modelsFolder().toStdString());
}

TEST_F(SessionLoopsTest, QuitStopsTheLoopsAndTheReportTakesOneLastTurn) {
    Engine& e = make();
    e.loops().startPeriodicTasks();
    EXPECT_TRUE(e.loops().notesTask().running());
    e.loops().stopPeriodicTasks();
    // Waits until the tasks have ended, since a cancelled one still needs a turn of the event loop
    // to finish.
    ASSERT_TRUE(pelnor::test::waitUntil([&] {
        return !e.loops().perfTask().running() && !e.loops().notesTask().running() &&
               !e.loops().levelsTask().running();
    }));
    // The clock was never moved in this test, so no minute has passed and the line can come from
    // the stop alone.
    EXPECT_EQ(home.logLines("[perf] cpu=").size(), 1);
}

} // namespace
} // namespace corvela

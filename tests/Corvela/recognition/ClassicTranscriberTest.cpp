/*
 * Drives ClassicTranscriber through whole recognition sessions and checks the transcript events,
 * log lines and engine requests that come out. A test starts a recognizer on a fake engine and a
 * fake clock, feeds audio, delivers results to a request by its index, and reads the events
 * yielded so far. Time passes for the recognizer when a test moves the clock, and its loops resume
 * on other threads, so tests wait for a sleep to be registered before moving it. One test runs the
 * real PocketSphinx engine on recorded speech instead.
 */
#include "recognition/ClassicTranscriber.h"

#include "FakeClock.h"
#include "LogLetter.h"
#include "SettleRuntime.h"
#include "SpinUntil.h"
#include "TestModels.h"
#include "languages/L10n.h"
#include "platform/classicspeech/FakeClassicSpeechEngine.h"
#include "platform/classicspeech/PocketSphinxEngine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <thread>

using pelnor::test::spinUntil;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Result = ClassicSpeechRecognizer::Result;

// Holds what the recognizers of one test share: the engine, the clock and the collected log. A
// test may run several recognizers after one another; their loops then sleep on the same clock,
// which is why sleeps are counted relative to an earlier count or in fixed totals.
class ClassicTranscriberTest : public ::testing::Test {
protected:
    // The expected messages and statuses are compared word for word in English, so the language is
    // pinned before each test.
    void SetUp() override { L10n::setLang("en"); }

    // The recognizers of the test are gone: wakes their loops, which then end, so that no
    // coroutine is left waiting on the fake clock. A woken loop resumes on a runtime worker,
    // so each turn first lets the workers run what is queued.
    void TearDown() override {
        // A woken loop may go back to sleep before it notices that its recognizer is gone, so one
        // advance need not be enough. The bound of 20 turns lets the teardown return even if a
        // sleep stays pending.
        for (int i = 0; i < 20; ++i) {
            pelnor::test::settleRuntime();
            if (clock->pending_sleeps() == 0) {
                break;
            }
            clock->advance(10s);
        }
    }

    std::shared_ptr<ClassicTranscriber>
    make(ClassicTranscriber::Settings settings = {},
         std::shared_ptr<ClassicSpeechEngine> speechEngine = nullptr) {
        // The engine member is copied, not moved, so it stays usable by the test. A test that
        // assigns a new fake to it gets the next recognizer on an empty task list, while an
        // earlier recognizer still holds its old engine.
        return std::make_shared<ClassicTranscriber>(
            speechEngine ? std::move(speechEngine) : engine, std::move(settings),
            [this](pelnor::LogLevel level, std::string_view line) {
                const QString text = QString::fromUtf8(line);
                {
                    // The lock covers just the append. onLog runs after it is released, because a
                    // test may block inside that callback, and other logging threads and readers
                    // of logs would otherwise be blocked with it.
                    std::lock_guard guard(logMutex);
                    logs.append(QChar(pelnor::test::logLetter(level)) + u' ' + text);
                }
                if (onLog) {
                    onLog(text);
                }
            },
            clock);
    }

    // Starts the recognizer and waits until its tick loop sleeps on the fake clock.
    std::shared_ptr<ClassicTranscriber> started(ClassicTranscriber::Settings settings = {}) {
        auto subject = make(std::move(settings));
        // Recognizers started earlier in the test may still have loops asleep on this clock, so
        // the new loop is recognized by the count rising by one. Returning before it sleeps would
        // let a test move the clock too early to wake it.
        const std::size_t before = clock->pending_sleeps();
        const auto result = QCoro::waitFor(subject->start("en-US", {"Pelnor"}));
        EXPECT_TRUE(result);
        EXPECT_TRUE(spinUntil([&] { return clock->pending_sleeps() == before + 1; }));
        return subject;
    }

    // Lets the event loop and the test clock run until `ending` is ready.
    template <class Ending>
    void runUntilReady(const Ending& ending, std::chrono::milliseconds step = 100ms) {
        // Event processing and clock steps alternate, since the ending may depend on either. With
        // the default step a two-second wait takes about 20 turns; a larger step gives a long wait
        // fewer turns but a coarser end time.
        while (!ending.isReady()) {
            QCoreApplication::processEvents();
            clock->advance(step);
        }
    }

    // Every event yielded so far, without waiting for more. A read left pending receives the
    // next event, so it is kept per recognizer and looked at first.
    std::vector<TranscriptEvent> takeEvents(ClassicTranscriber& subject) {
        std::vector<TranscriptEvent> out;
        // The reference goes into the map, so a read that is not ready at the return stays there
        // for the next call. Dropping it would lose the event it later receives.
        auto& pending = pendingReads[&subject];
        for (;;) {
            if (!pending) {
                pending = subject.events()->next();
            }
            if (!pending->ready()) {
                return out;
            }
            auto event = pending->get().value();
            pending.reset();
            // An empty optional marks the end of the stream, not a missing event.
            if (!event) {
                return out;
            }
            out.push_back(*event);
        }
    }

    static void feedSeconds(ClassicTranscriber& subject, double seconds, float level = 0.5f) {
        // One chunk is one second at 16 kHz, and the fraction follows as a shorter chunk: 291.5
        // seconds become 291 chunks and one of 8000 samples. The default level counts as audible,
        // while the tests pass 0.001 for audio that must count as quiet.
        const std::vector<float> chunk(16000, level);
        for (int i = 0; i < static_cast<int>(seconds); ++i) {
            subject.feed(nullptr, chunk);
        }
        const auto rest = static_cast<std::size_t>((seconds - std::floor(seconds)) * 16000);
        if (rest > 0) {
            subject.feed(nullptr, std::vector<float>(rest, level));
        }
    }

    // Stops the recognizer, moving the fake clock through its wait for pending words.
    void stopNow(ClassicTranscriber& subject) {
        auto stopping = subject.stop();
        runUntilReady(stopping);
    }

    std::shared_ptr<FakeClassicSpeechEngine> engine = std::make_shared<FakeClassicSpeechEngine>();
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    std::mutex logMutex;
    QStringList logs;
    // Runs on the logging thread after a line is kept: lets a test hold that thread there.
    std::function<void(const QString&)> onLog;
    // Keyed by the recognizer's address, so two recognizers used in one test do not share a
    // pending read.
    std::map<const void*, std::optional<pelnor::Future<std::optional<TranscriptEvent>>>>
        pendingReads;
};

TEST_F(ClassicTranscriberTest, StartFailuresCarryTheirMessages) {
    struct Case {
        const char* name;
        QString language;
        bool authorized;
        bool server;
        const char* message;
    };
    const std::vector<Case> cases{
        {"Unsupported", "fr-FR", true, false,
         "PocketSphinx speech recognition does not support fr-FR"},
        {"NotAuthorized", "en-US", false, false,
         "Speech recognition is not allowed: System Settings → Privacy → Speech Recognition"},
        {"ServerUnavailable", "en_US", true, true,
         "Recognition of en-US on this device needs the network, which is unavailable now"},
    };
    for (const Case& c : cases) {
        engine->authorized = c.authorized;
        // The server setting is a callback, so each case answers from its own row. The last case
        // asks for en_US yet expects en-US in the message, which shows that the language code is
        // normalized before it is reported.
        auto subject = make({.legacySpeechServer = [&] { return c.server; }});
        const auto result = QCoro::waitFor(subject->start(c.language, {}));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().description(), QString::fromUtf8(c.message)) << c.name;
    }
    // A start that fails must do so before it opens a request with the engine.
    EXPECT_TRUE(engine->tasks().empty());
}

TEST_F(ClassicTranscriberTest, StartOpensTheFirstRequestOnTheDevice) {
    auto subject = started();
    ASSERT_EQ(engine->tasks().size(), 1u);
    const auto& options = engine->tasks()[0]->options;
    EXPECT_TRUE(options.requiresOnDeviceRecognition);
    EXPECT_TRUE(options.addsPunctuation);
    EXPECT_EQ(options.contextualStrings, QStringList{"Pelnor"});
    EXPECT_EQ(takeEvents(*subject), std::vector<TranscriptEvent>{TranscriptEvent::Status{
                                        "[PocketSphinx] ready (en-US, on-device)"}});
    // Just the beginning is compared, because the rest of the line is not fixed here.
    EXPECT_TRUE(logs.first().startsWith("I [speech-classic] en-US on-device in "));
}

TEST_F(ClassicTranscriberTest, StablePiecesAreCommittedOnceAndFinalsReplaceTheRequest) {
    auto subject = started();
    takeEvents(*subject);
    engine->deliver(0, Result{"we agreed on the budget. next we", false});
    // The first sentence has now stood unchanged for 1.2 s, so the next result commits it and
    // shows only the words after it as partial. The final result then commits the remaining "next
    // we look at it." and an empty partial clears the shown line.
    clock->set(clock->wall() + 1200ms);
    engine->deliver(0, Result{"we agreed on the budget. next we look at", false});
    engine->deliver(0, Result{"we agreed on the budget. next we look at it.", true});
    const std::vector<TranscriptEvent> expected{
        TranscriptEvent::Partial{"we agreed on the budget. next we"},
        TranscriptEvent::Final{"we agreed on the budget."},
        TranscriptEvent::Partial{"next we look at"},
        TranscriptEvent::Final{"next we look at it."},
        TranscriptEvent::Partial{""},
    };
    EXPECT_EQ(takeEvents(*subject), expected);
    EXPECT_EQ(engine->tasks().size(), 2u) << "a request that ended by itself is replaced at once";

    // Index 0 is the request that has just ended, not its replacement.
    engine->deliver(0, Result{"late result", false});
    EXPECT_TRUE(takeEvents(*subject).empty()) << "results of a gone request are ignored";
}

TEST_F(ClassicTranscriberTest, ClosedUtterancesAreCommittedAtOnceAndOnlyOnce) {
    auto subject = started();
    // Together with the 92 seconds fed later this makes 292, the age at which an on-device request
    // retires on a pause. Feeding 200 first keeps the request young while the first utterance is
    // closed.
    feedSeconds(*subject, 200);
    takeEvents(*subject);
    const auto closing = [](const char* text) {
        return Result{.text = text, .isFinal = false, .closesUtterance = true};
    };
    engine->deliver(0, Result{"we agreed on the budget", false});
    // No time passes between these results, so the commit comes from closesUtterance and not from
    // the text having been stable. The next result repeats the closed sentence, and just "next we"
    // may be shown from it.
    engine->deliver(0, closing("we agreed on the budget."));
    engine->deliver(0, Result{"we agreed on the budget. next we", false});
    std::vector<TranscriptEvent> expected{
        TranscriptEvent::Partial{"we agreed on the budget"},
        TranscriptEvent::Final{"we agreed on the budget."},
        TranscriptEvent::Partial{""},
        TranscriptEvent::Partial{"next we"},
    };
    EXPECT_EQ(takeEvents(*subject), expected) << "the line before a pause waits for nothing";

    // The request retires on a pause; its utterance closes within the overlap, and neither
    // the tail given out after the overlap nor the final text repeats it.
    feedSeconds(*subject, 92);
    clock->set(clock->wall() + 1s);
    subject->tick();
    ASSERT_TRUE(engine->waitForTasks(2));
    engine->deliver(0, closing("we agreed on the budget. next we meet."));
    // Two sleeps are the tick loop and the wait for the overlap to end. Advancing the clock before
    // the second is registered would leave the old request's audio open.
    ASSERT_TRUE(spinUntil([&] { return clock->pending_sleeps() == 2; }));
    clock->advance(1s);
    ASSERT_TRUE(spinUntil([&] { return engine->tasks()[0]->audioEnded(); }));
    // The closed utterance was already given out during the overlap, so this final has nothing new
    // to add. A single Final is expected from the whole retirement.
    engine->deliver(0, Result{"we agreed on the budget. next we meet.", true});
    expected = {TranscriptEvent::Final{"next we meet."}};
    EXPECT_EQ(takeEvents(*subject), expected);
}

TEST_F(ClassicTranscriberTest, RealSpeechIsCommittedAtEachPauseWithoutWaitingForMore) {
    // Two sentences with a pause between them and a second of silence after them: both are
    // final once the engine has worked through the audio, with no stop and no retirement.
    const std::vector<float> speech = pelnor::test::test_samples("classic_speech_16k.f32");
    ASSERT_GT(speech.size(), 16000u);
    auto subject = make({.logPartials = true}, std::make_shared<PocketSphinxEngine>());
    ASSERT_TRUE(QCoro::waitFor(subject->start("en-US", {})));
    // Audio arrives in steps of 1600 samples, a tenth of a second, as from live capture; the last
    // step is cut to what is left. The test does not move the clock before it reads the events, so
    // the finals cannot depend on fake time passing.
    for (std::size_t at = 0; at < speech.size(); at += 1600) {
        const auto end = speech.begin() + static_cast<long>(std::min(at + 1600, speech.size()));
        subject->feed(nullptr, std::vector<float>(speech.begin() + static_cast<long>(at), end));
    }
    // Worked through only once the results for all of it are out.
    ASSERT_TRUE(spinUntil([&] { return subject->backlogSeconds() == 0; }, 4min));
    QStringList finals;
    QString shown;
    for (const auto& event : takeEvents(*subject)) {
        // A final may come with or without word times, and both kinds count as committed text.
        if (event.is<TranscriptEvent::FinalTimed>()) {
            finals.append(event.as<TranscriptEvent::FinalTimed>().text);
        } else if (event.is<TranscriptEvent::Final>()) {
            finals.append(event.as<TranscriptEvent::Final>().text);
        } else if (event.is<TranscriptEvent::Partial>()) {
            // Keeps the latest partial, which has to be empty at the end: leftover text would mean
            // words still waiting to be committed.
            shown = event.as<TranscriptEvent::Partial>().text;
        }
    }
    // The request's whole text, as its last partial result had it.
    QString heard;
    {
        std::lock_guard guard(logMutex);
        for (const QString& line : logs) {
            if (line.startsWith("I [speech-classic] request 1 partial: ")) {
                // Takes everything after the first ": ", so a colon within the recognized text
                // does not cut it short. Later lines overwrite earlier ones, leaving the last
                // partial.
                heard = line.section(": ", 1);
            }
        }
    }
    EXPECT_EQ(finals.size(), 2) << finals.join(" | ").toStdString();
    EXPECT_EQ(finals.join(' ').toStdString(), heard.toStdString()) << "every word once, none lost";
    EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
    // The recognizer may mishear words, so one of three expected words is enough to show that it
    // heard the recording.
    EXPECT_TRUE(heard.contains("morning") || heard.contains("tomorrow") || heard.contains("budget"))
        << heard.toStdString();
    stopNow(*subject);
}

TEST_F(ClassicTranscriberTest, WordTimesMakeTimedFinalsOnTheFedTimeline) {
    auto subject = started();
    feedSeconds(*subject, 2);
    // An empty final ends the first request without any text, and the second opens at 2 s of fed
    // audio. A word at 0.1 s in its results therefore has to come out at 2.1 s.
    engine->deliver(0, Result{"", true});
    ASSERT_TRUE(engine->waitForTasks(2));
    takeEvents(*subject);
    // The second request began 2 s into the audio; its word times count from there.
    using Segment = ClassicSpeechRecognizer::Segment;
    const std::vector<Segment> words{{"we", 0.1, 0.3},  {"agreed", 0.3, 0.8},  {"on", 0.8, 0.9},
                                     {"the", 0.9, 1.0}, {"budget.", 1.0, 1.5}, {"next", 2.0, 2.3}};
    engine->deliver(1, Result{"we agreed on the budget. next", false, words});
    clock->set(clock->wall() + 1200ms);
    auto longer = words;
    longer.push_back({"we", 2.3, 2.4});
    // The first sentence has been stable for 1.2 s and is committed with its five word times.
    // "next" and "we" belong to the unfinished rest and must not be among them.
    engine->deliver(1, Result{"we agreed on the budget. next we", false, longer});
    // This final has times for just its first two words, both in the part already committed. The
    // rest, "next week", has none and so comes out as a plain Final.
    engine->deliver(1, Result{"we agreed on the budget. next week",
                              true,
                              {{"we", 0.1, 0.3}, {"agreed", 0.3, 0.8}}});
    std::vector<TranscriptEvent> finals;
    for (const auto& event : takeEvents(*subject)) {
        // Partials are left out, so that the test depends on the committed texts and not on how
        // often the shown line was refreshed.
        if (!event.is<TranscriptEvent::Partial>()) {
            finals.push_back(event);
        }
    }
    ASSERT_EQ(finals.size(), 2u);
    EXPECT_EQ(finals[0], TranscriptEvent(TranscriptEvent::FinalTimed{"we agreed on the budget.",
                                                                     {{"we", 2.1, 2.3},
                                                                      {" agreed", 2.3, 2.8},
                                                                      {" on", 2.8, 2.9},
                                                                      {" the", 2.9, 3.0},
                                                                      {" budget.", 3.0, 3.5}}}));
    EXPECT_EQ(finals[1], TranscriptEvent(TranscriptEvent::Final{"next week"}))
        << "words without their times stay untimed";
}

TEST_F(ClassicTranscriberTest, RestartGivesOutThePreviousText) {
    auto subject = started();
    takeEvents(*subject);
    engine->deliver(0, Result{"we agreed on the budget", false});
    // "okay" does not continue the earlier text, so the engine has begun anew within the same
    // request. The old words will not be delivered again and are committed before the new partial
    // is shown.
    engine->deliver(0, Result{"okay", false});
    const std::vector<TranscriptEvent> expected{
        TranscriptEvent::Partial{"we agreed on the budget"},
        TranscriptEvent::Final{"we agreed on the budget"},
        TranscriptEvent::Partial{"okay"},
    };
    EXPECT_EQ(takeEvents(*subject), expected);
}

TEST_F(ClassicTranscriberTest, FailedRequestsReopenWithBackOff) {
    auto subject = started();
    // Fails the given request, then waits for two sleeps: the tick loop and the delay before
    // reopening. A clock moved before the delay is registered would not count toward it.
    const auto failAndWait = [&](std::size_t index) {
        engine->deliver(index, std::nullopt, QString("boom"));
        ASSERT_TRUE(spinUntil([&] { return clock->pending_sleeps() == 2; }));
    };
    failAndWait(0);
    clock->advance(1s);
    ASSERT_TRUE(engine->waitForTasks(2));
    // Back to one sleep means that the delay is over and the tick loop sleeps again, so the two
    // sleeps awaited after the next failure include the new delay.
    ASSERT_TRUE(spinUntil([&] { return clock->pending_sleeps() == 1; }));

    failAndWait(1);
    clock->advance(1s);
    // After one of the two seconds the delay must still be pending beside the tick loop. The next
    // second then opens the third request.
    ASSERT_TRUE(spinUntil([&] { return clock->pending_sleeps() == 2; }));
    EXPECT_EQ(engine->tasks().size(), 2u) << "the second failure waits 2 s";
    clock->advance(1s);
    ASSERT_TRUE(engine->waitForTasks(3));
    ASSERT_TRUE(spinUntil([&] { return clock->pending_sleeps() == 1; }));

    // The final opens the fourth request at once, without a delay. When that one fails, 1 s is
    // enough again; without the reset the wait would be longer than the single advance below.
    engine->deliver(2, Result{"words", true});
    ASSERT_EQ(engine->tasks().size(), 4u);
    failAndWait(3);
    clock->advance(1s);
    EXPECT_TRUE(engine->waitForTasks(5)) << "a non-empty final resets the delay to 1 s";
    std::lock_guard guard(logMutex);
    EXPECT_TRUE(logs.contains("I [speech-classic] request 1 failed: boom"));
}

TEST_F(ClassicTranscriberTest, RetirementThresholds) {
    struct Case {
        const char* name;
        bool server;
        double fed;
        bool paused;
        bool retires;
    };
    // On the device a request retires from 292 s on at a pause and at 300 s even while the text
    // changes; with the server the ages are 42 and 50 s. The rows sit on or just below these
    // limits, for example 299 and 300.
    const std::vector<Case> cases{
        {"DeviceTooYoung", false, 291.5, true, false}, {"DevicePaused", false, 292, true, true},
        {"DeviceTalking", false, 299, false, false},   {"DeviceLatest", false, 300, false, true},
        {"ServerPaused", true, 42, true, true},        {"ServerTalking", true, 49, false, false},
        {"ServerLatest", true, 50, false, true},
    };
    for (const Case& c : cases) {
        engine = std::make_shared<FakeClassicSpeechEngine>();
        engine->available = true;
        auto subject = make({.legacySpeechServer = [&] { return c.server; }});
        ASSERT_TRUE(QCoro::waitFor(subject->start("en-US", {}))) << c.name;
        // Quiet audio is used because audible audio without a result would make the on-device
        // cases switch to the server, and that also opens a second request.
        feedSeconds(*subject, c.fed, 0.001f);
        if (c.paused) {
            clock->set(clock->wall() + 1s);
        } else {
            // A text that changes right before the tick makes the speaker count as still talking;
            // in the paused cases a second without changes does the opposite.
            engine->deliver(0, Result{QString("changing %1").arg(c.fed), false});
        }
        subject->tick();
        // Moving the clock also wakes the tick loop, which may be the one that retires.
        if (c.retires) {
            EXPECT_TRUE(engine->waitForTasks(2)) << c.name;
        }
        EXPECT_EQ(engine->tasks().size(), c.retires ? 2u : 1u) << c.name;
        stopNow(*subject);
    }
}

TEST_F(ClassicTranscriberTest, RetiringRequestOverlapsThenEndsWithItsTail) {
    auto subject = started();
    feedSeconds(*subject, 200);
    // One result in the middle leaves uncommitted words for the retirement to hand over as its
    // tail.
    engine->deliver(0, Result{"hello there", false});
    feedSeconds(*subject, 92);
    clock->set(clock->wall() + 1s);
    takeEvents(*subject);
    subject->tick();
    ASSERT_TRUE(engine->waitForTasks(2));
    const auto retiring = engine->tasks()[0];
    const auto successor = engine->tasks()[1];
    // During the overlap both requests get the audio. The old one reaches 292.5 s, which is 292 *
    // 16000 + 8000 frames, and the new one has just the 8000, so words at the seam are heard whole
    // by at least one of them.
    feedSeconds(*subject, 0.5);
    EXPECT_EQ(retiring->appendedFrames(), 292u * 16000 + 8000);
    EXPECT_EQ(successor->appendedFrames(), 8000u);

    ASSERT_TRUE(spinUntil([&] { return clock->pending_sleeps() == 2; }));
    clock->advance(1s);
    ASSERT_TRUE(spinUntil([&] { return retiring->audioEnded(); }));
    feedSeconds(*subject, 0.5);
    // The count is unchanged after another half second: a request whose audio has ended gets no
    // more.
    EXPECT_EQ(retiring->appendedFrames(), 292u * 16000 + 8000);
    EXPECT_EQ(takeEvents(*subject),
              std::vector<TranscriptEvent>{TranscriptEvent::Final{"hello there"}});

    // "hello there" was given out when the overlap ended, so the final adds "friend" alone. Unlike
    // the end of the current request, the end of a retired one opens no replacement, as the task
    // count below shows.
    engine->deliver(0, Result{"hello there friend", true});
    EXPECT_EQ(takeEvents(*subject), std::vector<TranscriptEvent>{TranscriptEvent::Final{"friend"}})
        << "a retiring request's final gives only what goes beyond its tail, and no partial";
    EXPECT_EQ(engine->tasks().size(), 2u);
}

TEST_F(ClassicTranscriberTest, SwitchesToTheServerOnceAfterFifteenSilentSeconds) {
    engine->available = true;
    auto subject = started();
    takeEvents(*subject);
    feedSeconds(*subject, 14);
    feedSeconds(*subject, 5, 0.001f);
    EXPECT_EQ(engine->tasks().size(), 1u) << "quiet audio does not count";
    // The fourteen audible seconds from before the quiet stretch still count, so this one is the
    // fifteenth and triggers the switch.
    feedSeconds(*subject, 1);
    ASSERT_EQ(engine->tasks().size(), 2u);
    EXPECT_TRUE(engine->tasks()[0]->audioEnded());
    EXPECT_TRUE(engine->tasks()[0]->cancelled());
    EXPECT_FALSE(engine->tasks()[1]->options.requiresOnDeviceRecognition);
    EXPECT_EQ(takeEvents(*subject),
              std::vector<TranscriptEvent>{TranscriptEvent::Status{
                  "[PocketSphinx] on-device recognition gave nothing; using online recognition"}});
    // Thirty more audible seconds without a result would be enough to switch again, but the move
    // to the server happens once per recognizer.
    feedSeconds(*subject, 30);
    EXPECT_EQ(engine->tasks().size(), 2u);

    engine = std::make_shared<FakeClassicSpeechEngine>();
    engine->available = true;
    auto heard = started();
    engine->deliver(0, Result{"hi", false});
    feedSeconds(*heard, 30);
    EXPECT_EQ(engine->tasks().size(), 1u) << "one result prevents the switch for good";
}

TEST_F(ClassicTranscriberTest, AudioDuringStopOpensNoRequest) {
    engine->available = true;
    auto subject = started();
    feedSeconds(*subject, 14);
    // The capture thread goes on feeding while stop() ends the request's audio: the
    // fifteenth audible second must not move recognition to the server any more.
    engine->tasks()[0]->onEndAudio = [&] { feedSeconds(*subject, 2); };
    QCoro::waitFor(subject->stop());
    EXPECT_EQ(engine->tasks().size(), 1u);
    for (const auto& event : takeEvents(*subject)) {
        EXPECT_FALSE(event.is<TranscriptEvent::Status>() &&
                     event.as<TranscriptEvent::Status>().text.contains("online"))
            << event;
    }
}

TEST_F(ClassicTranscriberTest, LogsPartialsFinalsAndTheStateLine) {
    auto subject = started({.logPartials = true});
    feedSeconds(*subject, 3);
    engine->deliver(0, Result{"ok", false});
    // Four characters, though the thumb takes two UTF-16 units.
    engine->deliver(0, Result{QString::fromUtf8("ok \U0001F44D"), true});
    // Five seconds on wake the tick loop, whose tick writes the state line.
    clock->set(clock->wall() + 5s);
    // The final closed request 1 and opened request 2, which has had no audio yet. The three
    // seconds fed earlier belong to the first request, so the line shows zeros.
    const QString stateLine = "I [speech-classic] request 2 state 1 after 0s audio, 0s audible "
                              "since last result, 0.0s not yet decoded";
    EXPECT_TRUE(spinUntil([&] {
        std::lock_guard guard(logMutex);
        return logs.contains(stateLine);
    }));
    // Taken after the wait above has finished, because its condition locks the same mutex, which
    // is not recursive.
    std::lock_guard guard(logMutex);
    EXPECT_TRUE(logs.contains("I [speech-classic] request 1 partial: ok"));
    EXPECT_TRUE(logs.contains(QString::fromUtf8("I [speech-classic] request 1 final (4 chars): "
                                                "ok \U0001F44D")))
        << logs.join('\n').toStdString();
}

TEST_F(ClassicTranscriberTest, EmptyFeedChangesNothing) {
    auto subject = started();
    // An empty chunk must neither move the fed time nor reach the engine.
    subject->feed(nullptr, {});
    EXPECT_EQ(subject->fedSeconds(), 0);
    EXPECT_EQ(engine->tasks()[0]->appendedFrames(), 0u);
}

TEST_F(ClassicTranscriberTest, StopWaitsForPendingWordsAtMostTwoSeconds) {
    auto subject = started();
    // The clock is not moved here, so this returns only because there are no pending words to wait
    // for.
    QCoro::waitFor(subject->stop());
    EXPECT_TRUE(subject->events()->ended()) << "nothing pending: the stream ends at once";

    engine = std::make_shared<FakeClassicSpeechEngine>();
    auto pending = started();
    engine->deliver(0, Result{"hello", false});
    auto stopping = pending->stop();
    // stop() ends the request's audio before it waits; that asks the engine for its final text,
    // which may still replace the partial "hello".
    EXPECT_TRUE(engine->tasks()[0]->audioEnded());
    engine->deliver(0, Result{"hello world", true});
    runUntilReady(stopping);
    const auto events = takeEvents(*pending);
    EXPECT_NE(std::ranges::find(events, TranscriptEvent(TranscriptEvent::Final{"hello world"})),
              events.end());
    EXPECT_EQ(engine->tasks().size(), 1u) << "no request is reopened while stopping";

    engine = std::make_shared<FakeClassicSpeechEngine>();
    auto silent = started();
    engine->deliver(0, Result{"never finished", false});
    // Taken before stop() so that the whole wait is measured. The clock moves in steps of 100 ms,
    // so the upper limit of 2.2 s leaves two steps of slack over the bound.
    const auto begun = clock->wall();
    auto timingOut = silent->stop();
    runUntilReady(timingOut);
    EXPECT_GE(clock->wall() - begun, 2s);
    EXPECT_LE(clock->wall() - begun, 2200ms);
    EXPECT_TRUE(engine->tasks()[0]->cancelled());
    EXPECT_TRUE(silent->events()->ended());
}

TEST_F(ClassicTranscriberTest, FinishWaitsForTheFinalTextBeyondTheLiveBound) {
    // The end of an imported file: the engine may take long over the last request, with or
    // without a partial text shown.
    for (const bool partialShown : {true, false}) {
        SCOPED_TRACE(partialShown);
        engine = std::make_shared<FakeClassicSpeechEngine>();
        auto subject = started();
        if (partialShown) {
            engine->deliver(0, Result{"the budget", false});
        }
        auto finishing = subject->finish();
        const auto begun = clock->wall();
        // Thirty seconds is far beyond the two that stop() allows. finish() must still be waiting
        // then, even when no partial was shown to hint at pending words.
        while (clock->wall() - begun < 30s) {
            QCoreApplication::processEvents();
            clock->advance(100ms);
        }
        EXPECT_FALSE(finishing.isReady());
        engine->deliver(0, Result{"the budget report is ready", true});
        runUntilReady(finishing);
        const auto events = takeEvents(*subject);
        EXPECT_NE(std::ranges::find(events, TranscriptEvent(TranscriptEvent::Final{
                                                "the budget report is ready"})),
                  events.end());
        EXPECT_TRUE(subject->events()->ended());
    }

    // A slow machine: the engine still decodes the file's end long after the bound, and
    // its text is waited for as long as the audio left to decode shrinks.
    engine = std::make_shared<FakeClassicSpeechEngine>();
    auto slow = started();
    ASSERT_EQ(engine->tasks().size(), 1u);
    double left = 30;
    engine->tasks()[0]->setBacklog(left);
    auto slowFinishing = slow->finish();
    const auto slowBegun = clock->wall();
    // Runs to twice the finish bound while the backlog falls by 0.01 s per step, or 0.1 s per fake
    // second. Even such slow progress must keep the request from being cancelled.
    while (clock->wall() - slowBegun < 2 * ClassicTranscriber::kFinishSeconds) {
        QCoreApplication::processEvents();
        clock->advance(100ms);
        engine->tasks()[0]->setBacklog(left -= 0.01);
    }
    EXPECT_FALSE(slowFinishing.isReady());
    EXPECT_FALSE(engine->tasks()[0]->cancelled());
    engine->deliver(0, Result{"please send me the slides", true});
    runUntilReady(slowFinishing);
    const auto slowEvents = takeEvents(*slow);
    EXPECT_NE(std::ranges::find(
                  slowEvents, TranscriptEvent(TranscriptEvent::Final{"please send me the slides"})),
              slowEvents.end());

    // A request that never ends, its audio left to decode standing still, is given up after
    // its bound.
    engine = std::make_shared<FakeClassicSpeechEngine>();
    auto stuck = started();
    ASSERT_EQ(engine->tasks().size(), 1u);
    // The backlog is set once and never shrinks, so nothing extends the wait and the request is
    // cancelled at the bound. Steps of one second keep the loop short, and the 5 s of slack covers
    // them.
    engine->tasks()[0]->setBacklog(5);
    const auto begun = clock->wall();
    auto finishing = stuck->finish();
    runUntilReady(finishing, 1s);
    EXPECT_GE(clock->wall() - begun, ClassicTranscriber::kFinishSeconds);
    EXPECT_LT(clock->wall() - begun, ClassicTranscriber::kFinishSeconds + 5s);
    EXPECT_TRUE(engine->tasks()[0]->cancelled());
}

TEST_F(ClassicTranscriberTest, TheEndWaitsForAFinalTextTheEngineIsStillHandingOver) {
    // The engine's thread is held between taking the final result and giving its text out,
    // as a busy machine may hold it: the stream must not end in that gap, for the import's
    // finish nor for the live stop within its bound.
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live);
        engine = std::make_shared<FakeClassicSpeechEngine>();
        auto subject = started({.logPartials = true});
        engine->deliver(0, Result{"the budget", false});
        std::mutex gate;
        std::condition_variable turned;
        bool held = false;
        bool released = false;
        onLog = [&](const QString& line) {
            // The log line of the final result marks the gap under test: the result has been
            // taken, but its text is not yet out. Waiting on the condition gives up the gate, so
            // the test thread can see held and later set released.
            if (line.contains(" final (")) {
                std::unique_lock lock(gate);
                held = true;
                turned.notify_all();
                turned.wait(lock, [&] { return released; });
            }
        };
        const auto release = [&] {
            std::lock_guard lock(gate);
            released = true;
            turned.notify_all();
        };
        auto ending = live ? subject->stop() : subject->finish();
        // Delivered from a thread of its own, because the log callback blocks the delivering
        // thread until release() is called, and the test thread has to move the clock meanwhile.
        std::thread engineThread(
            [&] { engine->deliver(0, Result{"the budget report is ready", true}); });
        {
            std::unique_lock lock(gate);
            // An EXPECT and not an ASSERT: returning here would destroy a thread that is still
            // joinable, which terminates the process. The 20 s are real time and just a limit on
            // the wait.
            EXPECT_TRUE(turned.wait_for(lock, 20s, [&] { return held; }));
        }
        // Ten steps make one second, which is within the two-second bound of stop(), so neither
        // way of ending may give up yet.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            clock->advance(100ms);
        }
        // Read before the release; afterwards the engine thread may give out the text and the
        // ending could rightly become ready.
        const bool endedEarly = ending.isReady();
        release();
        engineThread.join();
        // Cleared after the engine thread has been joined, so that thread is no longer inside it.
        // The callback refers to locals of this turn of the loop and must not outlive them.
        onLog = nullptr;
        EXPECT_FALSE(endedEarly) << "the stream ended before the final text was given out";
        runUntilReady(ending);
        const auto events = takeEvents(*subject);
        EXPECT_NE(std::ranges::find(events, TranscriptEvent(TranscriptEvent::Final{
                                                "the budget report is ready"})),
                  events.end());
        EXPECT_TRUE(subject->events()->ended());
    }
}

} // namespace
} // namespace corvela

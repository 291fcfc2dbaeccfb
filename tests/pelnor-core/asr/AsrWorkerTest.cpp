/*
 * Drives the worker synchronously: audio and control commands go through `handle`, which segments
 * speech, queues finished utterances and decodes partials, while `turn` decodes what is queued and
 * commits it. Engine answers come from a script in the order they were added, and events collect
 * in a list that the tests drain to look at one step at a time. Times are sample positions counted
 * from the start of the audio, so expected values are sums of whole frames plus any short last
 * push. The `held` flag, shared with the worker, suspends ordinary decoding.
 */
#include "Audio.h"
#include "CoreLog.h"
#include "ScriptedEngine.h"

#include "FakeClock.h"
#include "asr/AsrWorker.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

using namespace std::chrono_literals;
using test::CoreLog;
using test::EngineScript;
using test::segmenting;
using test::silence;
using test::tone;

// 1,600 samples, or 100 ms at 16 kHz, so ten frames make a second.
constexpr std::size_t kFrame = AsrSegmenter::kFrameSamples;

// A worker driven command by command on the test's thread, with a scripted engine and a
// clock that moves only when the engine says a decode took time.
struct Rig {
    // Members are initialised before this body runs, so the script, clock and shared state exist
    // when the model is loaded. The worker is optional because it can only be built from the
    // loaded model. Clearing the log here lets a test count the messages of its own rig alone.
    explicit Rig(LocalAsrConfig config = segmenting()) {
        CoreLog::clear();
        auto model = LocalAsrModel::load(config, test::scripted_loader(script), clock);
        EXPECT_TRUE(model);
        worker.emplace(std::move(*model), shared, clock);
    }

    // `handle` returns true as long as the worker is to go on; Stop is the command that makes it
    // return false.
    void audio(std::vector<float> samples) {
        ASSERT_TRUE(worker->handle({AsrCommand::Samples{std::move(samples)}}));
    }
    // Each frame goes in as its own command, so the worker gets a chance to start a partial after
    // every 100 ms.
    void frames(std::size_t count, bool voice) {
        for (std::size_t i = 0; i < count; ++i) {
            audio(voice ? tone(kFrame) : silence(kFrame));
        }
    }
    // Silence, one second of voice, and the silence that ends it.
    void utterance() {
        frames(5, false);
        frames(10, true);
        frames(5, false);
    }
    // Takes the events out of the list, so a call whose result is ignored discards what came
    // before the step under test.
    std::vector<AsrEvent> events() { return shared.events->take_all(); }

    std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    // The worker gets the same event list and flags through these pointers, so a test can change
    // `held` after the worker is built.
    AsrWorker::Shared shared{
        std::make_shared<AsrEventList>(), std::make_shared<std::atomic<bool>>(true),
        std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(true)};
    std::optional<AsrWorker> worker;
};

// Start and end are sample positions in the whole stream, not in the utterance. "English" is the
// language of the engine's answer when nothing is scripted.
AsrEvent committed(std::string text, std::uint64_t start, std::uint64_t end) {
    return AsrEvent::Committed{std::move(text), "English", start, end, 0};
}

TEST(AsrWorker, AnUtteranceIsQueuedAtItsEndAndCommittedOnTheNextTurn) {
    Rig rig;
    rig.utterance();
    EXPECT_EQ(rig.events(),
              (std::vector<AsrEvent>{AsrEvent::SpeechStarted{}, AsrEvent::SpeechStopped{}}));
    EXPECT_EQ(rig.worker->queued(), 1u);
    EXPECT_TRUE(rig.script->calls_made().empty());
    rig.worker->turn();
    // Pre-roll from the third silent frame on, 10 voiced and 5 silent frames.
    EXPECT_EQ(rig.events(), (std::vector<AsrEvent>{committed("hello", 2 * kFrame, 20 * kFrame)}));
    EXPECT_EQ(rig.worker->queued(), 0u);
    // The engine gets the pre-roll and the closing silence too: 3 + 10 + 5 = 18 frames, or 28,800
    // samples.
    EXPECT_EQ(rig.script->calls_made().at(0).samples, 18 * kFrame);
}

TEST(AsrWorker, AFailedDecodeStaysAtTheFrontForTheNextTurn) {
    Rig rig;
    rig.utterance();
    rig.utterance();
    rig.script->answer(std::unexpected(CoreError::internal("busy")));
    rig.script->answer(std::string("language English<asr_text>first"));
    rig.script->answer(std::string("language English<asr_text>second"));
    rig.events();
    // The refused decode ends this turn: nothing is committed, the next scripted answer stays
    // unused and both utterances remain queued. Each of the two following turns then commits one.
    rig.worker->turn();
    EXPECT_EQ(rig.worker->queued(), 2u);
    EXPECT_TRUE(rig.events().empty());
    rig.worker->turn();
    rig.worker->turn();
    auto events = rig.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].as<AsrEvent::Committed>().text, "first");
    EXPECT_EQ(events[1].as<AsrEvent::Committed>().text, "second");
}

// The interval is four times the last decode's duration, but at least `partialSecs` and at most 8
// s. It is measured in utterance audio, pre-roll included, so the first partial comes with the
// seventh voiced frame: 0.3 + 0.7 = 1.0 s. In the capped case 4 × 3 s is cut to 8 s, which puts
// the second partial at 9 s, beyond the 7.3 s fed.
TEST(AsrWorker, PartialsFollowTheIntervalAndTheDecodeTime) {
    struct Case {
        const char* name;
        float partialSecs;
        std::chrono::milliseconds decode;
        std::vector<float> audioSecs;
    };
    // 7 s of voice after 300 ms of pre-roll: the utterance reaches 7.3 s.
    const Case cases[] = {
        {"off", 0.0f, 0ms, {}},
        // The first partial at 1 s; then every max(1.0, 4 × 0.5) = 2 s.
        {"slow decodes", 1.0f, 500ms, {1.0f, 3.0f, 5.0f, 7.0f}},
        {"fast decodes", 1.0f, 100ms, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f}},
        // At most every 8 s, however slow the decode.
        {"capped", 1.0f, 3000ms, {1.0f}},
    };
    for (const auto& c : cases) {
        LocalAsrConfig config = segmenting();
        config.partialSecs = c.partialSecs;
        Rig rig(config);
        // Advancing the clock inside the decode is what gives it a duration; without this each
        // decode would take zero time and the interval would stay at its minimum.
        rig.script->during = [clock = rig.clock, decode = c.decode] { clock->advance(decode); };
        rig.frames(5, false);
        rig.frames(70, true);
        std::vector<float> audio;
        for (const auto& event : rig.events()) {
            if (event.is<AsrEvent::Partial>()) {
                const auto& partial = event.as<AsrEvent::Partial>();
                audio.push_back(partial.audioSecs);
                EXPECT_EQ(partial.text, "hello") << c.name;
                EXPECT_FLOAT_EQ(partial.secs, std::chrono::duration<float>(c.decode).count());
            }
        }
        EXPECT_EQ(audio, c.audioSecs) << c.name;
    }
}

TEST(AsrWorker, APartialShowsItsTextWithoutClosingPunctuation) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"language English<asr_text>Hello, world.", "Hello, world"},
        {"language English<asr_text>?!。", std::nullopt},
    };
    for (const auto& [answer, shown] : cases) {
        LocalAsrConfig config = segmenting();
        config.partialSecs = 1.0f;
        Rig rig(config);
        rig.script->answer(std::string(answer));
        rig.frames(5, false);
        // 0.3 s of pre-roll and 0.8 s of voice reach 1.1 s, enough for the partial at 1 s and too
        // little for the next at 2 s.
        rig.frames(8, true);
        std::vector<std::string> texts;
        for (const auto& event : rig.events()) {
            if (event.is<AsrEvent::Partial>()) {
                texts.push_back(event.as<AsrEvent::Partial>().text);
            }
        }
        // The decode happens in both cases; when stripping leaves no text, only the event is left
        // out.
        EXPECT_EQ(rig.script->calls_made().size(), 1u) << answer;
        EXPECT_EQ(texts, shown ? std::vector<std::string>{*shown} : std::vector<std::string>{})
            << answer;
    }
}

TEST(AsrWorker, NoPartialWhileAnUtteranceWaitsOrInTrailingSilence) {
    LocalAsrConfig config = segmenting();
    config.partialSecs = 1.0f;

    Rig waiting(config);
    waiting.utterance();
    ASSERT_EQ(waiting.worker->queued(), 1u);
    // The first utterance passed 1 s while it was spoken and got a partial of its own, so that
    // call is removed before counting.
    waiting.script->calls.clear();
    // This utterance reaches 0.3 + 1.2 = 1.5 s, so only the queued one keeps it from getting a
    // partial.
    waiting.frames(12, true);
    EXPECT_TRUE(waiting.script->calls_made().empty());

    // The utterance reaches 1 s in its third silent frame, past the 200 ms a partial allows;
    // the next voiced frame gets it.
    Rig trailing(config);
    trailing.frames(5, false);
    trailing.frames(4, true);
    // Four silent frames are one short of ending the utterance, so it is still open when voice
    // returns.
    trailing.frames(4, false);
    EXPECT_TRUE(trailing.script->calls_made().empty());
    trailing.frames(1, true);
    EXPECT_EQ(trailing.script->calls_made().size(), 1u);
}

// Partials are switched on to show that the hold stops them as well: the first utterance passes 1
// s with nothing queued, yet the engine is not called. That also leaves both scripted answers for
// the commits.
TEST(AsrWorker, HeldUtterancesWaitAndCommitInOrderOnceReleased) {
    LocalAsrConfig config = segmenting();
    config.partialSecs = 1.0f;
    Rig rig(config);
    rig.shared.held->store(true);
    rig.script->answer(std::string("language English<asr_text>one"));
    rig.script->answer(std::string("language English<asr_text>two"));
    rig.utterance();
    rig.utterance();
    rig.worker->turn();
    EXPECT_EQ(rig.events(),
              (std::vector<AsrEvent>{AsrEvent::SpeechStarted{}, AsrEvent::SpeechStopped{},
                                     AsrEvent::SpeechStarted{}, AsrEvent::SpeechStopped{}}));
    EXPECT_TRUE(rig.script->calls_made().empty());
    EXPECT_EQ(rig.worker->queued(), 2u);

    rig.shared.held->store(false);
    rig.worker->turn();
    rig.worker->turn();
    auto events = rig.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].as<AsrEvent::Committed>().text, "one");
    EXPECT_EQ(events[1].as<AsrEvent::Committed>().text, "two");
    // The second pre-roll begins after the first utterance's end: 20 frames against 20 + 2 = 22.
    EXPECT_LT(events[0].as<AsrEvent::Committed>().end, events[1].as<AsrEvent::Committed>().start);
}

TEST(AsrWorker, FlushEndsTheUtteranceOnlyWithEnoughVoice) {
    Rig rig;
    rig.frames(5, false);
    rig.frames(10, true);
    // 2,000 samples make one frame and leave 400 pending. The flush takes those in, so the end is
    // 16 × 1,600 + 400 = 26,000.
    rig.audio(tone(2000));
    rig.events();
    ASSERT_TRUE(rig.worker->handle({AsrCommand::Flush{}}));
    EXPECT_EQ(rig.events(), (std::vector<AsrEvent>{AsrEvent::SpeechStopped{}}));
    rig.worker->turn();
    EXPECT_EQ(rig.events(),
              (std::vector<AsrEvent>{committed("hello", 2 * kFrame, 16 * kFrame + 400)}));

    rig.frames(2, false);
    // 50 ms of voice is below the 250 ms minimum, so the flush neither queues anything nor reports
    // SpeechStopped.
    rig.audio(tone(800));
    rig.events();
    ASSERT_TRUE(rig.worker->handle({AsrCommand::Flush{}}));
    rig.worker->turn();
    EXPECT_TRUE(rig.events().empty());
}

// Stop overrides the hold and decodes the queue and the open utterance before it returns, without
// further turns. A refused utterance is given one attempt, then counted in the warning, and the
// ones after it are still decoded.
TEST(AsrWorker, StopDecodesEverythingEvenWhenHeld) {
    struct Case {
        const char* name;
        // What the decodes at Stop answer.
        std::vector<CoreResult<std::string>> answers;
        std::size_t committedCount;
        bool warned;
    };
    const Case cases[] = {
        {"all decoded",
         {std::string("language English<asr_text>one"),
          std::string("language English<asr_text>two"),
          std::string("language English<asr_text>three")},
         3,
         false},
        {"one refused",
         {std::string("language English<asr_text>one"),
          std::unexpected(CoreError::internal("refused")),
          std::string("language English<asr_text>three")},
         2,
         true},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.shared.held->store(true);
        rig.utterance();
        rig.utterance();
        // The third utterance is still in progress at Stop: queued without speechStopped.
        rig.frames(5, false);
        rig.frames(10, true);
        rig.audio(tone(700));
        rig.events();
        for (const auto& answer : c.answers) {
            rig.script->answer(answer);
        }
        EXPECT_FALSE(rig.worker->handle({AsrCommand::Stop{}})) << c.name;
        auto events = rig.events();
        EXPECT_EQ(events.size(), c.committedCount) << c.name;
        for (const auto& event : events) {
            EXPECT_TRUE(event.is<AsrEvent::Committed>()) << c.name << ": " << event;
        }
        // Two utterances of 20 frames, then 15 frames and 700 samples: the last commit ends at
        // 88,700, also when the one before it was refused.
        EXPECT_EQ(events.back().as<AsrEvent::Committed>().end, 55 * kFrame + 700) << c.name;
        EXPECT_EQ(CoreLog::count("WARN", "[asr] stopped on hold: 1 of 3 utterances not decoded"),
                  c.warned ? 1u : 0u)
            << c.name;
    }
}

// A direct request is answered through its own reply. It emits no event, leaves the waiting
// utterance queued and does not count towards the model's language seconds.
TEST(AsrWorker, TranscribeNowAnswersInItsTurnWithoutTouchingTheQueue) {
    Rig rig;
    rig.shared.held->store(true);
    rig.utterance();
    rig.events();

    TranscribeReply held;
    // The answer must be taken before the reply is moved into the command. `get` does not wait
    // here, because `handle` has already answered on this same thread.
    auto heldAnswer = held.answer();
    ASSERT_TRUE(rig.worker->handle({AsrCommand::TranscribeNow{tone(8000), std::move(held)}}));
    EXPECT_EQ(heldAnswer.get(), std::unexpected(std::optional<std::string>("on hold")));

    rig.shared.held->store(false);
    rig.script->answer(std::string("language English<asr_text>right now"));
    TranscribeReply reply;
    auto answer = reply.answer();
    ASSERT_TRUE(rig.worker->handle({AsrCommand::TranscribeNow{tone(8000), std::move(reply)}}));
    EXPECT_EQ(answer.get(), std::string("right now"));
    EXPECT_EQ(rig.worker->queued(), 1u);
    EXPECT_TRUE(rig.events().empty());
    EXPECT_TRUE(rig.worker->model().language_seconds().empty());

    // The error comes from the script, not from the empty samples; the caller receives its display
    // text, hence the "internal error: " prefix.
    rig.script->answer(std::unexpected(CoreError::internal("no audio")));
    TranscribeReply failing;
    auto failed = failing.answer();
    ASSERT_TRUE(rig.worker->handle({AsrCommand::TranscribeNow{{}, std::move(failing)}}));
    EXPECT_EQ(failed.get(),
              std::unexpected(std::optional<std::string>("internal error: no audio")));
}

TEST(AsrWorker, SetContextReachesEveryLaterDecode) {
    Rig rig;
    // The context is set before any audio and reaches the engine with the decode that a later turn
    // makes.
    ASSERT_TRUE(rig.worker->handle({AsrCommand::SetContext{"quarterly review"}}));
    rig.utterance();
    rig.worker->turn();
    EXPECT_EQ(rig.script->calls_made().at(0).context, "quarterly review");
}

} // namespace
} // namespace pelnor

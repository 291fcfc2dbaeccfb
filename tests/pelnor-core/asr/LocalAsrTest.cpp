/*
 * Runs the recognizer with its real worker thread, but on a scripted engine and a fake clock.
 * Tests push audio and commands from their own thread; the worker loads, finds the utterances,
 * decodes them and queues events, which poll hands over and removes. Since transcribe_now is
 * answered only once loading is over, tests use it to wait for the worker. stop lets the worker
 * finish what was pushed and joins it, so a poll after it sees the complete list, ending in
 * Closed.
 */
#include "Audio.h"
#include "CoreLog.h"
#include "ScriptedEngine.h"

#include "FakeClock.h"
#include "SpinUntil.h"
#include "TestModels.h"
#include "asr/LocalAsr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using pelnor::test::spinUntil;

namespace pelnor {
namespace {

using namespace std::chrono_literals;
using test::CoreLog;
using test::EngineScript;
using test::silence;
using test::tone;

// Threads of this process with the given name.
std::size_t threads_named(const std::string& name) {
    std::size_t count = 0;
    // Linux lists each thread of the process as a directory here, with the thread's name in its
    // comm file. A thread that ends between the listing and the reading leaves the line empty and
    // is not counted.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    return count;
}

LocalAsrConfig settings() {
    LocalAsrConfig config = test::segmenting();
    // The scripted engine never opens them; start() only checks that they exist.
    config.modelPath = test::test_model("asr-qwen3.gguf").string();
    config.mmprojPath = test::test_model("asr-qwen3-mmproj.gguf").string();
    return config;
}

// A recognizer that has not been started. The log is cleared once it is built, so a test sees only
// the lines that its own calls cause.
struct Rig {
    explicit Rig(LocalAsrConfig config = settings())
        : asr(std::make_unique<LocalAsr>(std::move(config), test::scripted_loader(script), clock)) {
        CoreLog::clear();
    }

    // One second of speech between silences.
    void speak() {
        // Half a second of silence, one second of tone, then 0.6 s of silence. The last is longer
        // than the 500 ms that end a segment, so the utterance closes without a flush.
        asr->push(silence(8000));
        asr->push(tone(16000));
        asr->push(silence(9600));
    }

    // Script and clock must stay declared above asr: members are initialised in that order, and
    // the constructor hands both to it.
    std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
    // Never advanced unless a test says so: the worker then turns only on commands.
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    // Held by pointer so that a test can replace the recognizer or destroy it early.
    std::unique_ptr<LocalAsr> asr;
};

TEST(LocalAsr, AMissingFileFailsStartWithItsPathAndNothingRuns) {
    struct Case {
        std::string model;
        std::string mmproj;
        std::string message;
    };
    const auto model = test::test_model("asr-qwen3.gguf").string();
    // The model file also stands in as the projector, which is enough because start only looks for
    // the files.
    const Case cases[] = {
        {"/nowhere/model.gguf", model, "model not found: /nowhere/model.gguf"},
        {model, "/nowhere/mmproj.gguf", "mmproj not found: /nowhere/mmproj.gguf"},
    };
    for (const auto& c : cases) {
        LocalAsrConfig config = settings();
        config.modelPath = c.model;
        config.mmprojPath = c.mmproj;
        Rig rig(config);
        auto started = rig.asr->start();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), CoreError::unavailable(c.message));
        EXPECT_FALSE(rig.asr->is_running());
        // No worker was launched, so there is not even a Loading or a Closed event.
        EXPECT_TRUE(rig.asr->poll().empty());
        EXPECT_TRUE(rig.script->loads.empty());
    }
}

TEST(LocalAsr, ALifeFromStartToStopInEvents) {
    Rig rig;
    ASSERT_TRUE(rig.asr->start());
    // Starting again while running changes nothing.
    ASSERT_TRUE(rig.asr->start());
    EXPECT_TRUE(rig.asr->is_running());
    // transcribe_now is handled after loading, so it also shows the worker is listening.
    ASSERT_TRUE(rig.asr->transcribe_now(tone(1600)));
    // Exactly one thread, and one load below, show that the second start did not launch another
    // worker.
    EXPECT_EQ(threads_named("pelnor-asr"), 1u);
    EXPECT_TRUE(rig.asr->is_ready());
    EXPECT_EQ(rig.script->loads.size(), 1u);

    rig.speak();
    rig.asr->stop();
    // A joined thread may stay listed in /proc for a moment after it has ended.
    EXPECT_TRUE(spinUntil([] { return threads_named("pelnor-asr") == 0; }));
    EXPECT_FALSE(rig.asr->is_running());
    EXPECT_FALSE(rig.asr->is_ready());
    auto events = rig.asr->poll();
    // The transcribe_now above adds no event; its text goes straight to the caller.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0], AsrEvent::Loading{});
    EXPECT_EQ(events[1], AsrEvent::Ready{});
    EXPECT_EQ(events[2], AsrEvent::SpeechStarted{});
    EXPECT_EQ(events[3], AsrEvent::SpeechStopped{});
    ASSERT_TRUE(events[4].is<AsrEvent::Committed>()) << events[4];
    // 8000 samples of silence, 16000 of speech and the 8000 of silence that end the segment make
    // 32000. The remaining 1600 samples are not part of it.
    EXPECT_EQ(events[4].as<AsrEvent::Committed>().end, 32000u);
    EXPECT_EQ(events[5], AsrEvent::Closed{});
    // Every event once.
    EXPECT_TRUE(rig.asr->poll().empty());
    // stop is harmless when nothing runs.
    rig.asr->stop();
}

TEST(LocalAsr, AudioBeforeReadyIsDiscarded) {
    Rig rig;
    std::promise<void> release;
    // Shared because the loader that captures it may be copied, which a plain future does not
    // allow.
    auto gate = release.get_future().share();
    auto inner = test::scripted_loader(rig.script);
    rig.asr = std::make_unique<LocalAsr>(
        settings(),
        [inner, gate](const LocalAsrConfig& config) {
            // Keeps the worker in its loading state until the test has pushed its audio.
            gate.wait();
            return inner(config);
        },
        rig.clock);
    ASSERT_TRUE(rig.asr->start());
    rig.speak();
    release.set_value();
    // Answered after loading, so by now the worker has also passed the audio pushed before. Had it
    // been kept, speech events would show up in the list below.
    ASSERT_TRUE(rig.asr->transcribe_now(tone(1600)));
    rig.asr->stop();
    EXPECT_EQ(rig.asr->poll(),
              (std::vector<AsrEvent>{AsrEvent::Loading{}, AsrEvent::Ready{}, AsrEvent::Closed{}}));
}

TEST(LocalAsr, StopOnANewObjectReturnsAtOnce) {
    Rig rig;
    // With no worker there is nothing to wait for and nobody to send Closed.
    rig.asr->stop();
    rig.asr->stop();
    EXPECT_FALSE(rig.asr->is_running());
    EXPECT_TRUE(rig.asr->poll().empty());
}

TEST(LocalAsr, AFailedLoadEndsTheWorkerWithAnErrorEvent) {
    Rig rig;
    // Loading happens on the worker after start, so the result can still be queued here. For the
    // same reason start itself succeeds and the failure arrives as an event.
    rig.script->loadResults.push_back(
        std::unexpected(CoreError::internal("mmproj has no audio encoder")));
    ASSERT_TRUE(rig.asr->start());
    // Nobody calls stop here. The events are already queued when is_running turns false, so the
    // poll that follows finds them all.
    ASSERT_TRUE(spinUntil([&] { return !rig.asr->is_running(); }));
    EXPECT_EQ(rig.asr->poll(),
              (std::vector<AsrEvent>{AsrEvent::Loading{},
                                     AsrEvent::Error{"internal error: mmproj has no audio encoder"},
                                     AsrEvent::Closed{}}));
    EXPECT_EQ(
        CoreLog::count("ERROR", "[asr] load failed: internal error: mmproj has no audio encoder"),
        1u);
    // The worker ended by itself: its channel has no reader any more.
    EXPECT_EQ(rig.asr->transcribe_now(tone(1600)).error(),
              CoreError::unavailable("asr worker gone"));
    // A later start launches a new worker.
    ASSERT_TRUE(rig.asr->start());
    // The failing result was used up by the first load, so this one succeeds.
    ASSERT_TRUE(rig.asr->transcribe_now(tone(1600)));
    rig.asr->stop();
}

TEST(LocalAsr, TranscribeNowNeedsARunningWorker) {
    Rig rig;
    EXPECT_EQ(rig.asr->transcribe_now(tone(1600)).error(),
              CoreError::unavailable("asr not running"));
    ASSERT_TRUE(rig.asr->start());
    rig.asr->stop();
    // After stop the error is the same as before any start, unlike the "asr worker gone" of a
    // worker that ended by itself.
    EXPECT_EQ(rig.asr->transcribe_now(tone(1600)).error(),
              CoreError::unavailable("asr not running"));
}

TEST(LocalAsr, TranscribeNowWhileHeldFailsWithTheWorkersText) {
    Rig rig;
    rig.asr->set_held(true);
    ASSERT_TRUE(rig.asr->start());
    // The hold does not prevent loading. A one-shot request is refused at once, whereas a pushed
    // utterance would wait for the hold to end.
    EXPECT_EQ(rig.asr->transcribe_now(tone(1600)).error(), CoreError::internal("on hold"));
    rig.asr->set_held(false);
    rig.script->answer(std::string("language English<asr_text>now"));
    EXPECT_EQ(rig.asr->transcribe_now(tone(1600)), std::string("now"));
    rig.asr->stop();
}

TEST(LocalAsr, TranscribeNowGivesUpAfterSixtySeconds) {
    Rig rig;
    std::promise<void> entered;
    std::promise<void> release;
    auto releasing = release.get_future().share();
    // Runs on the worker inside the decode: it reports that the decode has begun, then blocks. It
    // can serve one decode only, since setting a promise twice throws.
    rig.script->during = [&entered, releasing] {
        entered.set_value();
        releasing.wait();
    };
    ASSERT_TRUE(rig.asr->start());
    auto waiting =
        std::async(std::launch::async, [&] { return rig.asr->transcribe_now(tone(1600)); });
    // The clock may move only once the request is under way; moved earlier, the deadline would
    // still lie ahead and the wait would not end.
    entered.get_future().wait();
    rig.clock->advance(LocalAsr::kTranscribeWait);
    EXPECT_EQ(waiting.get().error(), CoreError::unavailable("asr worker timed out"));
    // Must come before stop, which joins the worker and would otherwise wait forever for the
    // blocked decode.
    release.set_value();
    rig.asr->stop();
}

// The recognizer is never started, so the lines come from set_held itself. It logs only when the
// state really changes.
TEST(LocalAsr, HoldChangesAreLoggedOnce) {
    Rig rig;
    rig.asr->set_held(true);
    rig.asr->set_held(true);
    rig.asr->set_held(false);
    rig.asr->set_held(false);
    EXPECT_EQ(CoreLog::lines(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"INFO", "[asr] on hold: utterances wait until the app is in front again"},
                  {"INFO", "[asr] hold ended"}}));
}

TEST(LocalAsr, ContextSetBeforeStartReachesTheWorkerAndLaterChangesFollow) {
    LocalAsrConfig config = settings();
    config.context = "from the settings";
    Rig rig(config);
    // Replaces the context from the settings before there is a worker; the load and the first
    // decode must both see the new one.
    rig.asr->set_context("project Lark");
    ASSERT_TRUE(rig.asr->start());
    ASSERT_TRUE(rig.asr->transcribe_now(tone(1600)));
    rig.asr->set_context("project Finch");
    ASSERT_TRUE(rig.asr->transcribe_now(tone(1600)));
    rig.asr->stop();
    auto calls = rig.script->calls_made();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].context, "project Lark");
    EXPECT_EQ(calls[1].context, "project Finch");
    EXPECT_EQ(rig.script->loads.at(0).context, "project Lark");
}

TEST(LocalAsr, DestroyedWithoutStopTheWorkerEndsWithoutDecodingItsQueue) {
    Rig rig;
    // Shared with the callback, which runs when the engine is destroyed and so keeps the promise
    // alive for as long as it needs it.
    auto released = std::make_shared<std::promise<void>>();
    auto gone = released->get_future();
    rig.script->onDestroyed = [released] { released->set_value(); };
    ASSERT_TRUE(rig.asr->start());
    ASSERT_TRUE(rig.asr->transcribe_now(tone(1600)));
    // On hold the utterance stays in the queue, so it is certain to be still waiting when the
    // recognizer is destroyed.
    rig.asr->set_held(true);
    rig.speak();
    rig.asr.reset();
    // The engine's end shows that the worker has let go of its model. This limit is in real time,
    // as the fake clock stands still.
    ASSERT_EQ(gone.wait_for(10s), std::future_status::ready);
    // Only the one-shot request was decoded.
    EXPECT_EQ(rig.script->calls_made().size(), 1u);
    EXPECT_TRUE(spinUntil([] { return threads_named("pelnor-asr") == 0; }));
}

} // namespace
} // namespace pelnor

/*
 * Drives the transcriber against a scripted recognition core and a fake clock. Each poll takes one
 * batch of core events from the script, and the tests compare the transcript events, errors and
 * speed factor that result. The core is called from other threads than the test's, so the fake
 * guards its queue and counters with a mutex. Time moves when a test advances the clock, which
 * lets a load timeout pass without real waiting.
 */
#include "recognition/PreciseTranscriber.h"

#include "FakeClock.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using pelnor::AsrEvent;

// Hands out one scripted batch of events per poll.
class ScriptedAsr final : public LocalAsrPort {
public:
    pelnor::CoreResult<void> start() override { return startResult; }
    void push(std::vector<float> samples) override {
        std::lock_guard guard(mutex);
        pushed += samples.size();
    }
    void stop() override {
        std::lock_guard guard(mutex);
        ++stops;
        stopThreads.push_back(std::this_thread::get_id());
    }
    pelnor::CoreResult<std::string> transcribeNow(std::vector<float>) override {
        return transcribeResult;
    }
    // An exhausted script answers with an empty batch, as a core with nothing to report, so a case
    // without batches never becomes ready.
    std::vector<AsrEvent> poll() override {
        std::lock_guard guard(mutex);
        if (batches.empty()) {
            return {};
        }
        auto batch = std::move(batches.front());
        batches.pop_front();
        return batch;
    }
    void setHeld(bool) override {}
    void setContext(std::string) override {}

    void script(std::vector<AsrEvent> batch) {
        std::lock_guard guard(mutex);
        batches.push_back(std::move(batch));
    }

    std::mutex mutex;
    std::deque<std::vector<AsrEvent>> batches;
    pelnor::CoreResult<void> startResult;
    pelnor::CoreResult<std::string> transcribeResult = std::string(" hello\n");
    int stops = 0;
    // Stopping the worker blocks until it exits: it must never run on the caller's thread.
    std::vector<std::thread::id> stopThreads;
    std::size_t pushed = 0;
};

class PreciseTranscriberTest : public ::testing::Test {
protected:
    // Wakes the stopped polling loops so that none is left waiting on the fake clock.
    void TearDown() override {
        // A woken loop may go back to sleep, so the clock is advanced repeatedly. The limit of 20
        // rounds keeps a loop that never ends from hanging the teardown.
        for (int i = 0; i < 20 && clock->pending_sleeps() > 0; ++i) {
            clock->advance(1s);
        }
    }

    // Runs the start, moving the fake clock past every poll pause.
    std::expected<void, TranscriberError> runStart() {
        auto task = transcriber.start(QString(), QStringList());
        while (!task.isReady()) {
            // The coroutine may need the Qt event loop to resume, and this thread is the one that
            // runs it. Advancing the clock alone would not complete the task.
            QCoreApplication::processEvents();
            clock->advance(100ms);
        }
        return QCoro::waitFor(task);
    }

    std::vector<TranscriptEvent> drainEvents() {
        std::vector<TranscriptEvent> out;
        // The loop ends at the empty value that marks the end of the stream, so the stream must be
        // finished before this is called.
        while (auto event = transcriber.events()->next().get().value()) {
            out.push_back(*event);
        }
        return out;
    }

    std::shared_ptr<ScriptedAsr> asr = std::make_shared<ScriptedAsr>();
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    // Declared last because its initializer uses asr and clock, and members are initialized in the
    // order of declaration.
    PreciseTranscriber transcriber{asr, clock, 1s};
};

const TranscriptEvent kLoadingLine{TranscriptEvent::Status{
    QStringLiteral("[精细识别/Precise ASR] 正在加载模型… / loading model")}};
const TranscriptEvent kReadyLine{TranscriptEvent::Status{"[精细识别/Precise ASR] ready"}};

// A failed load must report LoadFailed with the right text and stop a core that is still there. An
// error counts even when Ready came just before it in the same poll. After Closed the worker has
// already gone, so no stop is expected.
TEST_F(PreciseTranscriberTest, LoadFailuresDuringStart) {
    struct Case {
        const char* name;
        std::vector<std::vector<AsrEvent>> batches;
        const char* message;
        int stops;
    };
    const std::vector<Case> cases{
        {"ErrorAfterReadyInOnePoll",
         {{AsrEvent::Loading{}, AsrEvent::Ready{}, AsrEvent::Error{"model broken"}}},
         "model broken",
         1},
        {"WorkerExited", {{AsrEvent::Loading{}}, {AsrEvent::Closed{}}}, "worker exited", 0},
        {"NeverReady", {}, "timed out loading the model", 1},
    };
    for (const Case& c : cases) {
        // A new fake per case starts the stop count, the thread list and the script afresh. The
        // fixture's own transcriber keeps the first one.
        asr = std::make_shared<ScriptedAsr>();
        PreciseTranscriber subject(asr, clock, 1s);
        for (const auto& batch : c.batches) {
            asr->script(batch);
        }
        auto task = subject.start(QString(), QStringList());
        while (!task.isReady()) {
            QCoreApplication::processEvents();
            clock->advance(100ms);
        }
        const auto result = QCoro::waitFor(task);
        // Ends the test here on an unexpected success, since result.error() below may be read only
        // when there is an error.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind(), TranscriberError::Kind::LoadFailed) << c.name;
        EXPECT_EQ(result.error().description(), c.message) << c.name;
        EXPECT_EQ(asr->stops, c.stops) << c.name;
        for (const auto thread : asr->stopThreads) {
            EXPECT_NE(thread, std::this_thread::get_id()) << c.name;
        }
    }
}

TEST_F(PreciseTranscriberTest, CoreStartFailureEmitsNothing) {
    asr->startResult = std::unexpected(pelnor::CoreError::unavailable("model not found: /x"));
    const auto result = runStart();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), TranscriberError::Kind::Core);
    // Nothing was started that would end the stream, so the test ends it to let drainEvents
    // return. The empty list shows that not even the loading line was sent.
    transcriber.events()->finish();
    EXPECT_TRUE(drainEvents().empty());
}

TEST_F(PreciseTranscriberTest, TurnsCoreEventsIntoTranscriptEvents) {
    asr->script({AsrEvent::Loading{}, AsrEvent::Ready{}});
    ASSERT_TRUE(runStart());
    // No speech has been committed yet, so there is nothing to measure the speed by.
    EXPECT_FALSE(transcriber.realTimeFactor());

    asr->script({AsrEvent::SpeechStarted{}, AsrEvent::Partial{"we", 0.5f, 0.1f},
                 AsrEvent::Committed{"we met", "English", 16000, 48000, 1.0f},
                 AsrEvent::Committed{"short", "English", 48000, 56000, 9.0f},
                 AsrEvent::Error{"decode failed"}, AsrEvent::SpeechStopped{}, AsrEvent::Closed{}});
    // The batch scripted above must still be turned into events before the stop completes and the
    // stream ends.
    QCoro::waitFor(transcriber.stop());
    // The start of speech shows as a bare ellipsis and a partial gets one appended. SpeechStopped
    // and Closed leave no event of their own.
    const std::vector<TranscriptEvent> expected{
        kLoadingLine,
        kReadyLine,
        TranscriptEvent::Partial{QStringLiteral("…")},
        TranscriptEvent::Partial{QStringLiteral("we…")},
        TranscriptEvent::FinalRange{"we met", 16000, 48000},
        TranscriptEvent::FinalRange{"short", 48000, 56000},
        TranscriptEvent::Status{"[精细识别/Precise ASR] decode failed"},
    };
    EXPECT_EQ(drainEvents(), expected);
    ASSERT_TRUE(transcriber.realTimeFactor());
    // The first segment spans 32000 samples, 2 s at 16 kHz, and took 1 s, which gives 0.5. The
    // second took 9 s for half a second of audio and would give 18, so the unchanged value shows
    // that such a short segment is not counted.
    EXPECT_DOUBLE_EQ(*transcriber.realTimeFactor(), 0.5);
    EXPECT_EQ(asr->stops, 1);
}

// An empty transcription is a present but empty string, while a core error gives no value. Callers
// can thus tell silence from failure.
TEST_F(PreciseTranscriberTest, OneShotTranscriptionTrimsAndMapsFailureToNone) {
    EXPECT_EQ(QCoro::waitFor(transcriber.transcribe({0.f, 0.f})), QStringLiteral("hello"));
    asr->transcribeResult = std::string();
    EXPECT_EQ(QCoro::waitFor(transcriber.transcribe({0.f})), QString());
    asr->transcribeResult = std::unexpected(pelnor::CoreError::unavailable("asr not running"));
    EXPECT_EQ(QCoro::waitFor(transcriber.transcribe({0.f})), std::nullopt);
}

TEST_F(PreciseTranscriberTest, FeedPassesTheSamples) {
    const std::vector<float> samples(320, 0.1f);
    // No buffer is passed, so the count proves that the samples come from the span.
    transcriber.feed(nullptr, samples);
    EXPECT_EQ(asr->pushed, 320u);
}

} // namespace
} // namespace corvela

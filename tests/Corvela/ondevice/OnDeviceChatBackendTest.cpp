/*
 * Tests OnDeviceChatBackend with a scripted model, a gate of two slots and a clock that moves only
 * when told to. A call goes through the length check, the gate, the model and its retries, and
 * then leaves a line in the log. chat() returns a future, so a test can start several calls, wait
 * until they have reached a known point, and only then advance the clock or release the model. The
 * static helpers for errors, availability and task kinds are tested directly.
 */
#include "platform/ondevice/OnDeviceChatBackend.h"

#include "FakeClock.h"
#include "LogLetter.h"
#include "SpinUntil.h"
#include "platform/ondevice/FakeOnDeviceModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

using pelnor::test::spinUntil;

namespace corvela {
namespace {

using namespace std::chrono_literals;
using pelnor::BackendError;

// The backend's log lines, each as "<level letter> <line>\n", from any thread.
struct CapturedLog {
    // Guards text; the backend may log from its own threads while the test reads.
    std::mutex mutex;
    std::string text;

    std::string read() {
        std::lock_guard lock(mutex);
        return text;
    }
};

// The backend is declared last because its initialiser uses the members above it, and so it is
// also destroyed first. The log callback holds a shared pointer of its own, so the captured text
// lives as long as the callback does.
struct Fixture {
    std::shared_ptr<FakeOnDeviceModel> model = std::make_shared<FakeOnDeviceModel>();
    std::shared_ptr<AsyncGate> gate = std::make_shared<AsyncGate>(2);
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    std::shared_ptr<CapturedLog> log = std::make_shared<CapturedLog>();
    OnDeviceChatBackend backend{model, gate, clock,
                                [log = log](pelnor::LogLevel level, std::string_view line) {
                                    // Held for the whole line, so lines from calls that run at the
                                    // same time do not mix.
                                    std::lock_guard lock(log->mutex);
                                    log->text += pelnor::test::logLetter(level);
                                    log->text += ' ';
                                    log->text += line;
                                    log->text += '\n';
                                }};
};

OnDeviceError busy() {
    return {OnDeviceError::Kind::Busy, "no room left in the context"};
}

TEST(OnDeviceChatBackend, AnswersTrimmedCountsAndLogsTheCall) {
    Fixture f;
    // The answer is nothing but white space, so trimming leaves an empty string. That still counts
    // as a success, logged as out=0ch.
    f.model->script({std::string(" \n  \n")});
    // The counter is static and shared by all the tests in the program, so only the difference can
    // be checked.
    const auto before = OnDeviceChatBackend::callCount.load();
    auto answer = f.backend.chat("Write a title for the meeting.", "text", 1).get();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "");
    EXPECT_EQ(OnDeviceChatBackend::callCount.load(), before + 1);
    EXPECT_EQ(f.model->calls().at(0).maxTokens, OnDeviceChatBackend::kMaxAnswerTokens);
    EXPECT_EQ(f.gate->inFlight(), 0);
    // The input is counted over both texts: 30 characters of system prompt and 4 of "text" make
    // 34. The time is 0.0s because nobody moves the clock.
    EXPECT_TRUE(f.log->read().contains("I [fm] ok p1 0.0s in=34ch out=0ch task=title\n"))
        << f.log->read();
}

TEST(OnDeviceChatBackend, TextsBeyondFiveThousandCharactersAreRefusedBeforeTheGate) {
    Fixture f;
    // The limit applies to both texts together: 3000 + 2001 = 5001 is refused and 3000 + 2000 =
    // 5000 still passes.
    const std::string system(3000, 's');
    auto refused = f.backend.chat(system, std::string(2001, 'u'), 1).get();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), BackendError::Kind::Unavailable);
    EXPECT_TRUE(refused.error().message().ends_with("too long for the on-device model"));
    EXPECT_TRUE(f.model->calls().empty());

    EXPECT_TRUE(f.backend.chat(system, std::string(2000, 'u'), 1).get().has_value());
    // Characters, not bytes: 2000 Chinese characters are 6000 bytes.
    std::string chinese;
    for (int i = 0; i < 2000; ++i) {
        chinese += "中";
    }
    EXPECT_TRUE(f.backend.chat(system, chinese, 1).get().has_value());
}

TEST(OnDeviceChatBackend, AModelThatCannotAnswerFailsAtOnceWithItsReason) {
    Fixture f;
    // The two states differ in eligibility: without an installed model the device is not eligible,
    // while with an unavailable one it is, though it cannot answer. In neither state is the model
    // called.
    f.model->setState(OnDeviceModel::State::NotInstalled);
    auto result = f.backend.chat("s", "u", 0).get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              BackendError::unavailable("没有安装本机模型 / no on-device model installed"));
    EXPECT_FALSE(OnDeviceChatBackend::deviceEligible(*f.model));
    f.model->setState(OnDeviceModel::State::Unavailable);
    EXPECT_TRUE(OnDeviceChatBackend::deviceEligible(*f.model));
    EXPECT_FALSE(OnDeviceChatBackend::availability(*f.model).ok);
    EXPECT_TRUE(f.model->calls().empty());
}

TEST(OnDeviceChatBackend, ABusyModelIsRetriedTwiceOnTheClockThenReportedBusy) {
    Fixture f;
    // The only scripted result is given again on each call, so all three attempts find the model
    // busy.
    f.model->script({std::unexpected(busy())});
    auto result = f.backend.chat("Answer the question.", "q", 0);
    // The clock may be moved only once the backend is asleep on it; a sleep that began after the
    // advance would count from the new time and not end when expected.
    ASSERT_TRUE(spinUntil([&] { return f.clock->pending_sleeps() == 1; }));
    // The first wait is 400 ms: at 399 nothing has happened, and one more millisecond brings the
    // second call. The next wait is 800 ms, which adds up to the 1.2s in the last log line.
    f.clock->advance(399ms);
    EXPECT_EQ(f.model->calls().size(), 1u);
    f.clock->advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return f.clock->pending_sleeps() == 1; }));
    EXPECT_EQ(f.model->calls().size(), 2u);
    EXPECT_EQ(f.gate->inFlight(), 1); // the slot is kept while waiting to retry
    f.clock->advance(800ms);
    auto reply = result.get();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().kind(), BackendError::Kind::Busy);
    EXPECT_EQ(f.model->calls().size(), 3u);
    EXPECT_EQ(f.gate->inFlight(), 0);
    const std::string log = f.log->read();
    EXPECT_TRUE(log.contains("W [fm] busy, retry 1: no room left in the context\n"));
    EXPECT_TRUE(log.contains("W [fm] busy, retry 2: no room left in the context\n"));
    EXPECT_TRUE(log.contains("W [fm] FAILED after 1.2s: Busy("));
}

TEST(OnDeviceChatBackend, ABusyModelThatRecoversAnswers) {
    Fixture f;
    f.model->script({std::unexpected(busy()), std::string("fine")});
    auto result = f.backend.chat("s", "u", 1);
    ASSERT_TRUE(spinUntil([&] { return f.clock->pending_sleeps() == 1; }));
    f.clock->advance(400ms);
    EXPECT_EQ(result.get(), std::string("fine"));
}

TEST(OnDeviceChatBackend, TwoRunAtOnceAndAnInteractiveRequestOvertakesAWaitingOne) {
    Fixture f;
    // Calls stay inside the model until they are released, so the first two take up both slots of
    // the gate.
    f.model->hold();
    auto first = f.backend.chat("s", "first", 1);
    auto second = f.backend.chat("s", "second", 1);
    f.model->waitForRunning(2);
    auto background = f.backend.chat("s", "background", 1);
    // Makes sure that the background request is queued before the urgent one is sent. Only then
    // does the order of the calls show priority, 0 before 1, and not order of arrival.
    ASSERT_TRUE(spinUntil([&] { return f.gate->waiting() == 1; }));
    auto urgent = f.backend.chat("s", "urgent", 0);
    ASSERT_TRUE(spinUntil([&] { return f.gate->waiting() == 2; }));
    EXPECT_EQ(f.model->calls().size(), 2u);
    // Ends one running call and so frees one slot, for which the two waiting requests compete.
    f.model->release(1);
    ASSERT_TRUE(spinUntil([&] { return f.model->calls().size() == 3; }));
    EXPECT_EQ(f.model->calls().at(2).user, "urgent");
    // Three calls are still to be let go: the other one of the first two, the urgent one and the
    // background one.
    f.model->release(3);
    for (auto* done : {&first, &second, &background, &urgent}) {
        EXPECT_TRUE(done->get().has_value());
    }
    EXPECT_EQ(f.model->calls().at(3).user, "background");
    EXPECT_EQ(f.gate->inFlight(), 0);
}

TEST(OnDeviceChatBackend, ErrorsMapToTheCoreKinds) {
    // A busy or context error gets a fixed text, and the model's own description is dropped. For
    // the kind Other the description decides: "UNSAFE" is found whatever its case and makes the
    // error a refusal, with the text in lower case; anything else is passed on as it is.
    const struct {
        OnDeviceError error;
        BackendError mapped;
    } cases[] = {
        {{OnDeviceError::Kind::ContextExceeded, "x"},
         BackendError::unavailable(
             "内容超出本机模型的上下文，这一步需要 API / exceeded on-device context window")},
        {{OnDeviceError::Kind::Busy, "x"}, BackendError::busy("本机模型忙，稍后重试 / busy")},
        {{OnDeviceError::Kind::Other, "May contain UNSAFE content"},
         BackendError::refused(
             "本机模型的安全策略拒绝了这段内容 / guardrail: may contain unsafe content")},
        {{OnDeviceError::Kind::Other, "decoding failed (-3)"},
         BackendError::other("本机模型 / on-device model: decoding failed (-3)")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OnDeviceChatBackend::mapError(c.error), c.mapped) << c.error.description;
    }
}

TEST(OnDeviceChatBackend, TheTaskKindComesFromTheSystemPrompt) {
    // Several prompts share words such as "meeting" and "minutes", so the order in which the kinds
    // are tried matters: a new rule must leave all these rows as they are. A prompt that matches
    // none is named by its first 24 characters with the line break turned into a space, as the
    // last row shows.
    const struct {
        const char* prompt;
        const char* kind;
    } cases[] = {
        {"You TRANSLATE captions", "translate"},
        {"Write minutes for one part of a meeting", "notes-segment"},
        {"Summarise the minutes of a meeting, part by part", "notes-keypoints"},
        {"Write short meeting notes", "notes-final"},
        {"Keep running meeting minutes", "notes-segment"},
        {"List the key points so far", "notes-keypoints"},
        {"Read the complete meeting transcript", "notes-final"},
        {"Classify the text below", "qa-check"},
        {"Extract every question", "qa-extract"},
        {"Answer from the excerpts", "qa-answer"},
        {"Give the meeting a title", "title"},
        {"You are a helpful\nassistant for meetings", "You are a helpful assist"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OnDeviceChatBackend::taskKind(c.prompt), c.kind) << c.prompt;
    }
}

} // namespace
} // namespace corvela

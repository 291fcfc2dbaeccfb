#include "FakeClock.h"
#include "SpeakerRig.h"
#include "speakers/diarizer/ThreadScheduler.h"

#include <gtest/gtest.h>

#include <future>

namespace corvela::diarizer_test {
namespace {

using namespace std::chrono_literals;

TEST(DiarizerLifetime, QueuedWorkAndTimersDoNothingOnceTheDiarizerIsGone) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    SpeakerRig rig(clock);
    std::weak_ptr<SpeakerDiarizer> weak = rig.diarizer;
    clock->advance(41s);
    // Three slow windows stop the model and set a 45 s pause; one more step is queued.
    rig.backend->onStep = [&] { clock->advance(600ms); };
    for (int i = 0; i < 48; ++i) {
        rig.feed({});
    }
    ASSERT_TRUE(rig.diarizer->overloaded());
    ASSERT_EQ(clock->pending_sleeps(), 1U);
    rig.backend->onStep = {};
    rig.diarizer->push(std::vector<float>(8000, 0.0F));
    ASSERT_EQ(rig.queue->size(), 1U);
    const auto batches = rig.backend->batches.size();

    rig.diarizer.reset();
    EXPECT_TRUE(weak.expired());
    clock->advance(45s);
    EXPECT_EQ(rig.queue->runAll(), 1);
    EXPECT_EQ(rig.backend->batches.size(), batches);
    EXPECT_EQ(rig.backend->resets, 0);
}

TEST(DiarizerLifetime, StepsRunOnTheDiarizersOwnThreadAndLinesAreAnsweredOnAnother) {
    auto backend = std::make_shared<ScriptedBackend>(4, 1280, 1.04);
    std::promise<std::thread::id> stepped;
    backend->next.push_back(labelled(std::vector<int>(13, 1)));
    backend->onStep = [&] { stepped.set_value(std::this_thread::get_id()); };
    CapturedLog log;
    auto diarizer = SpeakerDiarizer::create(
        backend, std::nullopt,
        {.clock = std::make_shared<pelnor::test::FakeClock>(),
         .queue = std::make_shared<ThreadScheduler>("com.ostrel.pelnor.speaker", "pelnor-speaker",
                                                    ThreadScheduler::Priority::userInitiated),
         .log = log.sink()});
    diarizer->push(std::vector<float>(16000, 0.0F));
    EXPECT_TRUE(stepped.get_future().get() != std::this_thread::get_id());
    // The frames are stored under the lock right after the step; a second step that finds
    // nothing pending marks the end of the first.
    std::promise<void> second;
    backend->onStep = [&] { second.set_value(); };
    diarizer->push(std::vector<float>(8000, 0.0F));
    second.get_future().get();
    EXPECT_EQ(diarizer->lineSpeakers(0, 16000),
              (std::vector<SpeakerDiarizer::Segment>{{0, 16000, 2}}));
    // The step still running holds the diarizer; it goes when that step ends, on its thread.
    diarizer.reset();
    ASSERT_EQ(backend->batches.size(), 2U);
    EXPECT_EQ(backend->batches[0].size(), 16000U);
}

} // namespace
} // namespace corvela::diarizer_test

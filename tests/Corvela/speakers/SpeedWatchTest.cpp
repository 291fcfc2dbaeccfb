/*
 * Checks what the diarizer does when its model cannot keep up with the audio. Each step pushes 0.5
 * s of silence while the scripted backend moves a fake clock, so the measured speed is whatever
 * the test chooses. Sixteen steps fill an 8 s window, and three slow windows stop the model. On
 * the CPU it pauses for 45 s, then 90 s, then stays off until reset(); on the accelerator it first
 * moves to the CPU. The 41 s advances get past the warm-up, in which speeds are logged but not
 * judged.
 */
#include "FakeClock.h"
#include "SpeakerRig.h"

#include <gtest/gtest.h>

namespace corvela::diarizer_test {
namespace {

using namespace std::chrono_literals;

// Adds a clock that the test can move and records the diarizer's callbacks. The callbacks capture
// this, so a rig must stay where it was built.
struct SpeedRig : SpeakerRig {
    explicit SpeedRig(
        std::optional<SpeakerDiarizer::Model> model = std::nullopt,
        SpeakerDiarizer::BackendLoader loader = {},
        pelnor::speech::ModelPlacement placement = pelnor::speech::ModelPlacement::processor)
        : SpeedRig(std::make_shared<pelnor::test::FakeClock>(), std::move(model), std::move(loader),
                   placement) {}
    // The base is built before the members and takes a copy of the pointer, so moving it into
    // clock afterwards leaves both with the same clock.
    SpeedRig(std::shared_ptr<pelnor::test::FakeClock> fakeClock,
             std::optional<SpeakerDiarizer::Model> model, SpeakerDiarizer::BackendLoader loader,
             pelnor::speech::ModelPlacement placement)
        : SpeakerRig(fakeClock, 4, 1280, 1.04, std::move(model), std::move(loader), placement),
          clock(std::move(fakeClock)) {
        diarizer->setOnOverloaded([this](bool off) { overloads.push_back(off); });
        diarizer->setOnResumed([this] { resumes += 1; });
    }
    // One 0.5 s step that takes `ratio` times real time.
    void step(double ratio) {
        // The hook runs inside process(), so the clock moves while the step is being timed: a
        // ratio of 1.2 makes 0.5 s of audio take 0.6 s. It stays set for later feeds.
        backend->onStep = [this, ratio] {
            clock->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::duration<double>(0.5 * ratio)));
        };
        feed({});
    }
    // One 8 s window.
    void window(double ratio) {
        for (int i = 0; i < 16; ++i) {
            step(ratio);
        }
    }
    int countLines(const std::string& text) const {
        int n = 0;
        for (const auto& line : log.lines()) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<pelnor::test::FakeClock> clock;
    // One entry for each stop: false when the model is to resume, true when it is off for the
    // session.
    std::vector<bool> overloads;
    int resumes = 0;
};

TEST(SpeedWatch, AStepSpanningMoreThan30SecondsIsNotCounted) {
    SpeedRig rig;
    rig.clock->advance(41s);
    rig.window(1.2);
    rig.step(62); // 31 s for 0.5 s of audio
    EXPECT_TRUE(rig.log.contains(
        "[speaker] a model step spanned 31s of wall time (sleep or suspension), not counted"));
    // Had the long step's 0.5 s been counted, these 15 steps would complete 8 s and log a second
    // speed line.
    for (int i = 0; i < 15; ++i) {
        rig.step(1.2);
    }
    EXPECT_EQ(rig.countLines("model speed"), 1);
    rig.step(1.2);
    // The slow count started again too.
    EXPECT_EQ(rig.log.last(),
              "[speaker] model speed: 1.20x real time over 8s (slow window 1 of 3)");
}

TEST(SpeedWatch, SlowWindowsPauseTwiceThenSwitchOffForTheSession) {
    SpeedRig rig;
    auto& d = *rig.diarizer;
    rig.window(1.5);
    EXPECT_EQ(rig.log.last(),
              "[speaker] model speed: 1.50x real time over 8s (warming up, not judged)");
    rig.clock->advance(41s);
    rig.window(0.5);
    EXPECT_EQ(rig.log.last(), "[speaker] model speed: 0.50x real time over 8s");
    for (int w = 1; w <= 3; ++w) {
        rig.window(1.2);
        EXPECT_TRUE(rig.log.contains("(slow window " + std::to_string(w) + " of 3)"));
    }
    EXPECT_TRUE(d.overloaded());
    EXPECT_EQ(rig.overloads, (std::vector<bool>{false}));
    EXPECT_EQ(rig.log.last(), "[speaker] slower than real time → paused, trying again in 45s");

    // While stopped, audio never reaches the model and lines get no answer.
    const auto batches = rig.backend->batches.size();
    rig.feed({});
    EXPECT_EQ(rig.backend->batches.size(), batches);
    EXPECT_TRUE(d.lineSpeakers(0, 16000).empty());

    // The pause ends by the clock, but the resume is a job on the queue: none is there at 44 s,
    // and the one posted at 45 s still has to be run.
    rig.clock->advance(44s);
    EXPECT_EQ(rig.queue->runAll(), 0);
    rig.clock->advance(1s);
    EXPECT_EQ(rig.queue->runAll(), 1);
    EXPECT_EQ(rig.resumes, 1);
    EXPECT_FALSE(d.overloaded());
    // The base moves on by the four slots, so the new stream's speakers are 5 to 8 and cannot be
    // confused with the earlier 1 to 4.
    EXPECT_EQ(d.slotBase(), 4);
    EXPECT_EQ(rig.backend->resets, 1);
    EXPECT_EQ(rig.log.last(), "[speaker] resumed after a pause; slots restart from 5");

    rig.clock->advance(41s);
    for (int w = 0; w < 3; ++w) {
        rig.window(1.2);
    }
    EXPECT_EQ(rig.log.last(), "[speaker] slower than real time → paused, trying again in 90s");
    rig.clock->advance(90s);
    rig.queue->runAll();
    EXPECT_EQ(d.slotBase(), 8);

    rig.clock->advance(41s);
    for (int w = 0; w < 3; ++w) {
        rig.window(1.2);
    }
    EXPECT_EQ(rig.log.last(),
              "[speaker] slower than real time for the 3. time → off for the rest of this session");
    EXPECT_EQ(rig.overloads, (std::vector<bool>{false, false, true}));
    // No resume is waiting on the clock or the queue, so even an hour changes nothing.
    EXPECT_EQ(rig.clock->pending_sleeps(), 0U);
    EXPECT_EQ(rig.queue->size(), 0U);
    rig.clock->advance(1h);
    rig.queue->runAll();
    EXPECT_TRUE(d.overloaded());

    // A new session starts afresh.
    d.reset();
    EXPECT_FALSE(d.overloaded());
    EXPECT_EQ(d.slotBase(), 0);
}

TEST(SpeedWatch, TheFirstStopMovesAModelOnTheAcceleratorToTheCPU) {
    using pelnor::speech::ModelPlacement;
    auto replacement = std::make_shared<ScriptedBackend>(4, 1280, 1.04);
    std::vector<ModelPlacement> loads;
    SpeedRig rig(
        SpeakerDiarizer::Model::sortformer("/models/sortformer.onnx"),
        [&](const SpeakerDiarizer::Model& model, ModelPlacement placement) {
            EXPECT_EQ(model.path, "/models/sortformer.onnx");
            loads.push_back(placement);
            return replacement;
        },
        ModelPlacement::accelerator);
    auto& d = *rig.diarizer;
    EXPECT_FALSE(d.onCPU());
    rig.clock->advance(41s);
    for (int w = 0; w < 3; ++w) {
        rig.window(1.2);
    }
    EXPECT_EQ(rig.overloads, (std::vector<bool>{false}));
    EXPECT_TRUE(rig.log.contains(
        "[speaker] slower than real time on the accelerator → moving the model to the CPU"));
    // The resume was queued at once and ran with the last step.
    EXPECT_EQ(loads, (std::vector{ModelPlacement::processor}));
    EXPECT_TRUE(rig.log.contains("[speaker] model loaded for the CPU in 0.0s"));
    EXPECT_EQ(rig.log.last(), "[speaker] resumed after a pause; slots restart from 5");
    EXPECT_TRUE(d.onCPU());
    EXPECT_EQ(d.slotBase(), 4);
    EXPECT_EQ(replacement->resets, 1);

    // feed() still queues its answer on the old rig.backend, but the diarizer now runs the
    // replacement, which returns no frames because none were scripted for it.
    rig.feed({});
    EXPECT_EQ(replacement->batches.size(), 1U);

    // The next stop pauses.
    rig.backend = replacement;
    // With rig.backend pointing at the replacement, step() puts its clock hook on the model in
    // use. On the old one the hook would not run, and the steps would take no time.
    rig.clock->advance(41s);
    for (int w = 0; w < 3; ++w) {
        rig.window(1.2);
    }
    EXPECT_EQ(rig.log.last(), "[speaker] slower than real time → paused, trying again in 45s");
    EXPECT_EQ(loads.size(), 1U);
}

TEST(SpeedWatch, AModelOnTheProcessorHasNowhereToMoveAndIsPaused) {
    // The loader would succeed if asked, so a count of 0 shows that no move was tried, not that
    // one failed.
    int loads = 0;
    SpeedRig rig(SpeakerDiarizer::Model::sortformer("/models/sortformer.onnx"),
                 [&](const auto&, auto) -> std::shared_ptr<SpeakerTimelineModel> {
                     loads += 1;
                     return std::make_shared<ScriptedBackend>(4, 1280, 1.04);
                 });
    EXPECT_TRUE(rig.diarizer->onCPU());
    rig.clock->advance(41s);
    for (int w = 0; w < 3; ++w) {
        rig.window(1.2);
    }
    EXPECT_EQ(rig.log.last(), "[speaker] slower than real time → paused, trying again in 45s");
    EXPECT_EQ(rig.countLines("CPU"), 0);
    rig.clock->advance(45s);
    rig.queue->runAll();
    EXPECT_EQ(rig.resumes, 1);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(rig.backend->resets, 1);
}

TEST(SpeedWatch, AFailedMoveKeepsTheOldModel) {
    SpeedRig rig(
        SpeakerDiarizer::Model::nemotron("/models/nemotron"),
        [](const auto&, auto) -> std::shared_ptr<SpeakerTimelineModel> {
            throw std::runtime_error("no such file");
        },
        pelnor::speech::ModelPlacement::accelerator);
    rig.clock->advance(41s);
    for (int w = 0; w < 3; ++w) {
        rig.window(1.2);
    }
    EXPECT_TRUE(rig.log.contains("[speaker] could not load the model for the CPU: no such file"));
    // onCPU() is true after the failed load too, while the old backend is kept and reset for the
    // new stream.
    EXPECT_TRUE(rig.diarizer->onCPU());
    EXPECT_EQ(rig.resumes, 1);
    rig.feed({});
    EXPECT_EQ(rig.backend->resets, 1);
    EXPECT_EQ(rig.diarizer->slotBase(), 4);
}

TEST(SpeedWatch, AResetDuringAPauseDropsTheResume) {
    SpeedRig rig;
    auto& d = *rig.diarizer;
    rig.clock->advance(41s);
    for (int w = 0; w < 3; ++w) {
        rig.window(1.2);
    }
    ASSERT_TRUE(d.overloaded());
    // reset() clears the stop at once. The wake-up due after 45 s must then do nothing, or it
    // would restart the slots in the middle of the new session.
    d.reset();
    rig.clock->advance(45s);
    rig.queue->runAll();
    EXPECT_EQ(rig.resumes, 0);
    EXPECT_FALSE(d.overloaded());

    // The pauses were reset too: the next stop pauses 45 s again.
    rig.clock->advance(41s);
    for (int w = 0; w < 3; ++w) {
        rig.window(1.2);
    }
    EXPECT_EQ(rig.log.last(), "[speaker] slower than real time → paused, trying again in 45s");
}

TEST(SpeedWatch, AHangingStepStopsTheModelOnlyAfterTheWarmUp) {
    SpeedRig rig;
    auto& d = *rig.diarizer;
    rig.clock->advance(10s);
    // Both pushes happen inside process(), on the thread running the step, so push() must return
    // without waiting for the step to end. At the first, the clock has moved 35 s and the step has
    // run 25 s; at the second, 41 s and 31 s, which stops the model. The 31 s step in the first
    // test got no push while it ran and was just left out.
    rig.backend->onStep = [&] {
        rig.clock->advance(25s);
        d.push({});
        EXPECT_TRUE(rig.overloads.empty());
        rig.clock->advance(6s);
        d.push({});
        EXPECT_EQ(rig.overloads, (std::vector<bool>{false}));
    };
    rig.backend->next.push_back({});
    d.push(std::vector<float>(8000, 0.0F));
    rig.queue->runAll();
    EXPECT_TRUE(rig.log.contains("[speaker] one model step has run 31s"));
    EXPECT_TRUE(d.overloaded());
}

TEST(SpeedWatch, AnImportIsNeverJudgedSlow) {
    SpeedRig rig;
    auto& d = *rig.diarizer;
    // Speeds are still logged while patient, but slow windows do not add up: after the fourth the
    // count is still 0 of 3.
    d.setPatient(true);
    rig.clock->advance(41s);
    for (int w = 0; w < 4; ++w) {
        rig.window(1.2);
    }
    EXPECT_EQ(rig.log.last(),
              "[speaker] model speed: 1.20x real time over 8s (slow window 0 of 3)");
    rig.backend->onStep = [&] {
        rig.clock->advance(25s);
        d.push({});
    };
    rig.feed({});
    EXPECT_FALSE(d.overloaded());
    EXPECT_TRUE(rig.overloads.empty());
}

TEST(SpeedWatch, SpeakersOfAnEarlierStreamHaveNoSeconds) {
    SpeedRig rig;
    auto& d = *rig.diarizer;
    // 30 frames of 1280 samples are 2.4 s at 16 kHz, all with slot 0 speaking, which is speaker 1.
    // The scripted answer need not match the 0.5 s pushed.
    rig.backend->next.push_back(labelled(std::vector<int>(30, 0)));
    d.push(std::vector<float>(8000, 0.0F));
    rig.queue->runAll();
    (void)d.lineSpeakers(0, 30 * 1280);
    EXPECT_GT(d.speechSeconds(1), 2.0);
    rig.clock->advance(41s);
    for (int w = 0; w < 3; ++w) {
        rig.window(1.2);
    }
    rig.clock->advance(45s);
    rig.queue->runAll();
    // The slot base is now 4: speaker 1 belongs to the stream before the pause, and 5, the first
    // of the new one, has not spoken yet.
    EXPECT_EQ(d.speechSeconds(1), 0);
    EXPECT_EQ(d.speechSeconds(5), 0);
    EXPECT_EQ(d.activeSlotCount(), 0U);
}

} // namespace
} // namespace corvela::diarizer_test

/*
 * Checks how streamed audio becomes finalized speaker frames, how long a line waits for such
 * frames, and how the background job thread behaves. A fake network with a constant answer sits
 * behind the timeline, so the frame counts and chunk lengths seen here come from the buffering
 * between calls. The diarizer's wait is measured on a stepping clock, while the scheduler tests
 * use a real thread and synchronize with it through promises.
 */
#include "speakers/diarizer/SortformerTimeline.h"
#include "Noise.h"
#include "SpeakerRig.h"
#include "diarization/ModelRunner.h"
#include "hub/models/SortformerConfig.h"
#include "speakers/diarizer/ThreadScheduler.h"

#include <gtest/gtest.h>

#include <future>
#include <pthread.h>

namespace corvela::diarizer_test {
namespace {

using namespace std::chrono_literals;
using pelnor::speech::ModelRunner;
using pelnor::speech::ModelTensor;
using pelnor::speech::SortformerConfig;
using Model = SpeakerDiarizer::Model;

// Answers like the standard Sortformer network: slot 0 at 0.9 in every frame of the cache,
// FIFO and chunk; fails on the calls listed.
class FakeSortformer final : public ModelRunner {
public:
    // The numbers are call indexes from 0, so {1} makes the second call throw.
    explicit FakeSortformer(std::vector<int> failing = {}) : failing_(std::move(failing)) {}

    Tensors run(const Tensors& in) override {
        // A failing call is counted but throws before its chunk length is recorded, so
        // chunkLengths lists successful calls alone.
        const int call = calls++;
        if (std::find(failing_.begin(), failing_.end(), call) != failing_.end()) {
            throw std::runtime_error("device lost");
        }
        chunkLengths.push_back(in.at("chunk_lengths").ints[0]);
        // The chunk takes 14 frames of output whatever its length; how many of them are valid goes
        // out separately as chunk_pre_encoder_lengths.
        const int frames = in.at("spkcache_lengths").ints[0] + in.at("fifo_lengths").ints[0] + 14;
        ModelTensor preds = ModelTensor::zeros({1, frames, 4});
        for (int f = 0; f < frames; ++f) {
            preds.floats[static_cast<std::size_t>(f * 4)] = 0.9F;
        }
        ModelTensor lengths = ModelTensor::int32Zeros({1});
        // Eight input frames make one output frame, rounded up: 104 gives 13 and 112 gives 14.
        lengths.ints[0] = (in.at("chunk_lengths").ints[0] + 7) / 8;
        return {{"speaker_preds", preds},
                {"chunk_pre_encoder_embs", ModelTensor::zeros({1, 14, 512})},
                {"chunk_pre_encoder_lengths", lengths}};
    }
    std::map<std::string, std::string> metadata() const override { return {}; }

    int calls = 0;
    std::vector<int> chunkLengths;

private:
    std::vector<int> failing_;
};

std::vector<float> noise(std::size_t count) {
    return pelnor::test::noise(count, 99, 0.3F);
}

TEST(SpeakerDiarizerModel, EqualOnlyForTheSameKindAndPath) {
    EXPECT_EQ(Model::sortformer("/m/a"), Model::sortformer("/m/a"));
    EXPECT_NE(Model::sortformer("/m/a"), Model::sortformerLong("/m/a"));
    EXPECT_EQ(Model::nemotron("/m/n"), Model::nemotron("/m/n"));
    EXPECT_NE(Model::nemotron("/m/n"), Model::nemotron("/m/n2"));
    EXPECT_EQ(Model::sortformerLong("x").displayName(), "Sortformer v2.1, 4 speakers, 2 s steps");
    EXPECT_EQ(Model::nemotron("x").displayName(), "Nemotron-3, 8 speakers");
    EXPECT_EQ(SpeakerDiarizer::loadPlacement(true), pelnor::speech::ModelPlacement::processor);
    EXPECT_EQ(SpeakerDiarizer::loadPlacement(false), pelnor::speech::ModelPlacement::accelerator);
}

TEST(SortformerTimeline, GeometryOfBothSettings) {
    const SortformerTimeline standard(std::make_shared<FakeSortformer>(),
                                      SortformerConfig::standard());
    EXPECT_EQ(standard.slotCount(), 4);
    EXPECT_EQ(standard.samplesPerFrame(), 1280);
    // (chunk + right context) frames of 80 ms: 1.04 s and 2.56 s, as closely as the model's
    // single-precision frame length gives them.
    EXPECT_NEAR(standard.trailSeconds(), 1.04, 1e-6);
    const SortformerTimeline efficient(std::make_shared<FakeSortformer>(),
                                       SortformerConfig::efficientV2_1());
    EXPECT_EQ(efficient.samplesPerFrame(), 1280);
    EXPECT_NEAR(efficient.trailSeconds(), 2.56, 1e-6);
}

TEST(SortformerTimeline, StepsReturnOnlyTheNewlyFinalizedFrames) {
    auto runner = std::make_shared<FakeSortformer>();
    SortformerTimeline timeline(runner, SortformerConfig::standard());
    // The first step needs 16680 samples, 40 more than 13 frames of 1280; a later one needs 7680
    // more, which is 6 frames.
    const auto audio = noise(16680 + 7680);
    EXPECT_TRUE(timeline.process(std::span(audio).first(16679)).empty());
    // The one missing sample completes the step. The result is flat, frame after frame with 4
    // slots each, so first[1] is slot 1 of frame 0.
    const auto first = timeline.process(std::span(audio).subspan(16679, 1));
    ASSERT_EQ(first.size(), 6U * 4);
    EXPECT_FLOAT_EQ(first[0], 0.9F);
    EXPECT_FLOAT_EQ(first[1], 0.0F);
    EXPECT_TRUE(timeline.process(std::span(audio).subspan(16680, 7679)).empty());
    EXPECT_EQ(timeline.process(std::span(audio).subspan(16680 + 7679)).size(), 6U * 4);

    // A new stream starts at frame 0: its first chunk has no left context again.
    timeline.reset();
    EXPECT_EQ(timeline.process(std::span(audio).first(16680)).size(), 6U * 4);
    // One entry for each of the three steps. 104 is 13 × 8; the middle step has 8 more because it
    // carries left context.
    EXPECT_EQ(runner->chunkLengths, (std::vector<int>{104, 112, 104}));
}

TEST(SortformerTimeline, FramesOfAFailedStepComeWithTheNextInTheirPlace) {
    SortformerTimeline timeline(std::make_shared<FakeSortformer>(std::vector<int>{1}),
                                SortformerConfig::standard());
    // Enough for four steps in one call, of which call index 1 fails.
    const auto audio = noise(16680 + 3 * 7680);
    EXPECT_THROW((void)timeline.process(audio), std::runtime_error);
    // No new audio is needed. The 24 frames are 6 from the step before the failure, 6 silent ones
    // in place of the failed step and 12 from the last two steps.
    const auto next = timeline.process({});
    ASSERT_EQ(next.size(), 24U * 4);
    EXPECT_FLOAT_EQ(next[5 * 4], 0.9F);
    EXPECT_FLOAT_EQ(next[6 * 4], 0.0F);  // the failed chunk, silent
    EXPECT_FLOAT_EQ(next[12 * 4], 0.9F); // later frames at their own time
}

TEST(SpeakerDiarizer, LinesWaitLongerForALongTrailAndLongestForAnImport) {
    struct Case {
        double trail;
        bool patient;
        std::chrono::milliseconds slept;
    };
    // The wait grows with the trail, but patience outweighs it: the same 1.04 s trail goes from 1
    // s to 59.8 s.
    for (const auto& c :
         {Case{1.04, false, 1000ms}, Case{2.56, false, 3800ms}, Case{1.04, true, 59800ms}}) {
        auto clock = std::make_shared<SteppingClock>();
        SpeakerRig rig(clock, 4, 1280, c.trail);
        rig.diarizer->setPatient(c.patient);
        // No frames are finalized, so lineSpeakers uses up its whole wait and comes back empty.
        rig.feed({});
        EXPECT_TRUE(rig.diarizer->lineSpeakers(0, 8000).empty());
        EXPECT_EQ(clock->slept(), c.slept) << c.trail;
        EXPECT_GE(rig.diarizer->takeStats().ms, static_cast<double>(c.slept.count()));
    }
}

TEST(ThreadScheduler, RunsJobsInOrderOnItsOwnThread) {
    ThreadScheduler queue("com.ostrel.pelnor.speaker", "pelnor-speaker",
                          ThreadScheduler::Priority::utility);
    std::vector<int> order;
    std::promise<std::string> name;
    for (int i = 0; i < 5; ++i) {
        queue.post([&order, i] { order.push_back(i); });
    }
    queue.post([&] {
        // The name has 14 characters, so it fits the buffer with its terminating zero.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name.set_value(buffer);
    });
    // This job was posted last, so once its promise is set the five before it have run and `order`
    // can be read without a lock.
    EXPECT_EQ(name.get_future().get(), "pelnor-speaker");
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ThreadScheduler, ALastOwnerLettingGoInsideAJobDoesNotHang) {
    auto queue = std::make_shared<ThreadScheduler>("q", "q", ThreadScheduler::Priority::utility);
    std::promise<void> done;
    // Posting through a raw pointer adds no second owner, so the reset inside the job really
    // destroys the scheduler on its own thread. A destructor that joined that thread there would
    // wait for itself.
    auto* raw = queue.get();
    raw->post([&queue, &done] {
        queue.reset();
        done.set_value();
    });
    // Returns only after the reset has come back; it also makes reading `queue` below free of a
    // race.
    done.get_future().get();
    EXPECT_EQ(queue, nullptr);
}

} // namespace
} // namespace corvela::diarizer_test

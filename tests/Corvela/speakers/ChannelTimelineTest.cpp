/*
 * Checks how ChannelTimeline turns recorded level pairs into one answer, microphone, system or
 * undecided, for a range of positions. A range needs at least three entries to get an answer.
 * Further tests cover the range's ends, the dropping of old entries, reset, and recording on one
 * thread while another reads.
 */
#include "speakers/diarizer/ChannelTimeline.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvela {
namespace {

using Channel = SpeakerSplitter::Channel;

TEST(ChannelTimelineTest, TheChannelOfARangeByTheMicrophonesShare) {
    struct Case {
        float microphone;
        float system;
        std::optional<Channel> expected;
    };
    for (const auto& [microphone, system, expected] : {
             // The microphone's share of the total decides: 0.9 is microphone, 0.5 is already
             // system, and 0.7 lies between them and stays undecided. Two silent channels have no
             // share, so there is no answer either.
             Case{0.9f, 0.1f, Channel::microphone},
             Case{1.0f, 0.0f, Channel::microphone},
             Case{0.5f, 0.5f, Channel::system},
             Case{0.7f, 0.3f, std::nullopt},
             Case{0.0f, 1.0f, Channel::system},
             Case{0.0f, 0.0f, std::nullopt},
         }) {
        ChannelTimeline timeline;
        for (int i = 1; i <= 3; ++i) {
            timeline.record(i * 100, microphone, system);
        }
        EXPECT_EQ(timeline.channel(0, 300), expected) << microphone << " " << system;
    }
}

TEST(ChannelTimelineTest, ARangeIncludesItsEndButNotItsStart) {
    ChannelTimeline timeline;
    timeline.record(100, 1, 0);
    timeline.record(200, 1, 0);
    timeline.record(300, 1, 0);
    // Starting at 99 takes in the entries at 100, 200 and 300, just enough for an answer. Starting
    // at 100 leaves out the first.
    EXPECT_EQ(timeline.channel(99, 300), Channel::microphone);
    EXPECT_EQ(timeline.channel(100, 300), std::nullopt); // two entries only
    EXPECT_EQ(timeline.channel(99, 299), std::nullopt);
}

TEST(ChannelTimelineTest, Pruning) {
    ChannelTimeline full;
    for (int i = 0; i < 4096; ++i) {
        full.record(i * 1000, 1, 0); // up to 4,095,000
    }
    // The 4097th entry sets off the pruning. The cutoff follows this entry's position, not the
    // highest one recorded, 4,095,000.
    full.record(3'000'000, 1, 0);
    EXPECT_EQ(full.channel(596'000, 600'000), std::nullopt); // only 600,000 is left
    // Three entries answer, 600,000, 601,000 and 602,000, so the one at the cutoff itself is kept.
    EXPECT_EQ(full.channel(599'999, 602'000), Channel::microphone);

    ChannelTimeline almost;
    for (int i = 0; i < 4095; ++i) {
        almost.record(i * 1000, 1, 0);
    }
    // This is entry 4096, one fewer than above, and nothing is dropped yet. The range starts at -1
    // because its start is excluded and the entry at 0 has to count.
    almost.record(3'000'000, 1, 0);
    EXPECT_EQ(almost.channel(-1, 2000), Channel::microphone);
}

TEST(ChannelTimelineTest, ResetForgetsEverything) {
    ChannelTimeline timeline;
    for (int i = 1; i <= 5; ++i) {
        timeline.record(i, 0, 1);
    }
    timeline.reset();
    EXPECT_EQ(timeline.channel(0, 10), std::nullopt);
    for (int i = 1; i <= 3; ++i) {
        timeline.record(i, 0, 1);
    }
    EXPECT_EQ(timeline.channel(0, 10), Channel::system);
}

TEST(ChannelTimelineTest, TheCaptureThreadRecordsWhileTheMainThreadReads) {
    ChannelTimeline timeline;
    std::thread capture([&] {
        for (int i = 1; i <= 20'000; ++i) {
            timeline.record(i * 160, 1, 0);
        }
    });
    for (int i = 0; i < 200; ++i) {
        const auto channel = timeline.channel(0, 1'000'000'000);
        // Early reads may find fewer than three entries and get no answer. Since just the
        // microphone is ever recorded, an answer of system would mean a damaged read.
        EXPECT_TRUE(!channel || *channel == Channel::microphone);
    }
    // The final check needs the complete recording, so the thread must have finished.
    capture.join();
    EXPECT_EQ(timeline.channel(0, 20'000 * 160), Channel::microphone);
}

} // namespace
} // namespace corvela

#include "speakers/voices/SpeakerSplitter.h"
#include "speakers/voices/CosineSimilarity.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvela {
namespace {

using Splitter = SpeakerSplitter;
using Vector = Splitter::Vector;
using Channel = Splitter::Channel;

// A unit vector in the plane whose similarity to the x axis is `similarity`.
Vector toward(double similarity) {
    return {static_cast<float>(similarity),
            static_cast<float>(std::sqrt(1.0 - similarity * similarity))};
}
const Vector xAxis{1, 0};
const Vector yAxis{0, 1};

// A unit vector in 3-D with the given similarities to the x and y axes.
Vector between(double toX, double toY) {
    return {static_cast<float>(toX), static_cast<float>(toY),
            static_cast<float>(std::sqrt(1.0 - toX * toX - toY * toY))};
}

// A profile of `lines` equal voices, as decisions would have built it.
void give(Splitter& splitter, Splitter::Id speaker, const Vector& voice, int lines) {
    for (int i = 0; i < lines; ++i) {
        splitter.addVoice(voice, speaker, 1, 0, false, 4.0);
    }
}

TEST(SpeakerSplitterTest, CreatedSpeakersAreNumberedFrom101) {
    Splitter splitter;
    splitter.decide(1, 3, Channel::microphone, {}, 6.0);
    const auto child = splitter.decide(2, 3, Channel::system, {}, 2.0);
    EXPECT_EQ(child.speaker, 101);
    give(splitter, 7, xAxis, 3);
    splitter.decide(3, 7, std::nullopt, yAxis, 4.0);
    const auto second = splitter.decide(4, 7, std::nullopt, yAxis, 4.0);
    EXPECT_EQ(second.speaker, 102);
    EXPECT_EQ(splitter.nextId, 103);
}

TEST(SpeakerSplitterTest, ChannelChildren) {
    Splitter splitter;
    const auto first = splitter.decide(1, 2, Channel::microphone, {}, 6.0);
    EXPECT_EQ(first, (Splitter::Decision{.speaker = 2, .base = 2}));

    const auto child = splitter.decide(2, 2, Channel::system, {}, 1.5);
    EXPECT_EQ(child, (Splitter::Decision{.speaker = 101, .created = true, .base = 101}));
    EXPECT_EQ(splitter.profiles.at(101),
              (Splitter::Profile{.parent = 2, .channel = Channel::system}));
    EXPECT_EQ(splitter.channelSeconds.at(2), (Splitter::ChannelSeconds{6.0, 0.0}));

    const auto again = splitter.decide(3, 2, Channel::system, {}, 1.5);
    EXPECT_EQ(again, (Splitter::Decision{.speaker = 101, .base = 101}));

    // 5.9 s on the microphone is not yet established: a system line only counts.
    Splitter undecided;
    undecided.decide(1, 4, Channel::microphone, {}, 5.9);
    EXPECT_EQ(undecided.decide(2, 4, Channel::system, {}, 1.0).speaker, 4);
    EXPECT_EQ(undecided.channelSeconds.at(4), (Splitter::ChannelSeconds{5.9, 1.0}));
    EXPECT_TRUE(undecided.profiles.empty());
}

TEST(SpeakerSplitterTest, AnOutsideSpeakerTakesALineOnTheOtherChannel) {
    Splitter splitter;
    splitter.decide(1, 2, Channel::microphone, {}, 8.0);
    give(splitter, 9, xAxis, 3);
    const auto decision = splitter.decide(2, 2, Channel::system, toward(0.9), 4.0);
    EXPECT_EQ(decision.speaker, 9);
    EXPECT_TRUE(decision.created);
    EXPECT_EQ(decision.base, 101);
    EXPECT_EQ(splitter.profiles.at(101).lines, 0);
    EXPECT_EQ(splitter.lineVoices.at(2).speaker, 9);
}

TEST(SpeakerSplitterTest, AnUnvoicedLineWithoutChannelStaysWithTheSlotsRoot) {
    Splitter splitter;
    splitter.alias[5] = 7;
    EXPECT_EQ(splitter.decide(1, 5, std::nullopt, {}, 2.0),
              (Splitter::Decision{.speaker = 7, .base = 7}));
    EXPECT_TRUE(splitter.lineVoices.empty());
}

TEST(SpeakerSplitterTest, TheSlotsOwnProfile) {
    Splitter splitter;
    const auto first = splitter.decide(1, 2, std::nullopt, xAxis, 4.0);
    EXPECT_EQ(first.speaker, 2);
    EXPECT_EQ(splitter.profiles.at(2).lines, 1);

    // At 1 or 2 lines a voice below 0.45 keeps the line but is not counted.
    const auto weak = splitter.decide(2, 2, std::nullopt, toward(0.44), 4.0);
    EXPECT_EQ(weak.speaker, 2);
    EXPECT_EQ(splitter.profiles.at(2).lines, 1);
    EXPECT_FALSE(splitter.lineVoices.contains(2));

    // A slot in an apart pair counts such a voice from 0.3 on.
    splitter.apart.insert(Splitter::pair(2, 50));
    splitter.decide(3, 2, std::nullopt, toward(0.35), 4.0);
    EXPECT_EQ(splitter.profiles.at(2).lines, 2);
    EXPECT_EQ(splitter.lineVoices.at(3).speaker, 2);
}

TEST(SpeakerSplitterTest, AFirstVoiceGoesToAKnownProfileThatFitsIt) {
    Splitter splitter;
    give(splitter, 8, xAxis, 3);
    const auto decision = splitter.decide(1, 2, std::nullopt, toward(0.55), 4.0);
    EXPECT_EQ(decision.speaker, 8);
    EXPECT_EQ(splitter.profiles.at(8).lines, 4);
    // The slot had no profile, so 8 is not recorded as its guest.
    EXPECT_FALSE(splitter.guests.contains(2));
}

TEST(SpeakerSplitterTest, OutliersAreParkedThenSplitOff) {
    Splitter splitter;
    give(splitter, 2, xAxis, 3);
    const auto parked = splitter.decide(10, 2, std::nullopt, yAxis, 4.0);
    EXPECT_EQ(parked.speaker, 2);
    EXPECT_EQ(splitter.outliers.at(2).line, 10);

    // Below 0.5 to the parked voice: it replaces it.
    const Vector replacing{0.0f, -1.0f};
    EXPECT_EQ(splitter.decide(11, 2, std::nullopt, replacing, 4.0).speaker, 2);
    EXPECT_EQ(splitter.outliers.at(2).line, 11);

    const auto split = splitter.decide(12, 2, std::nullopt, unitVector({-0.2f, -0.98f}), 5.0);
    EXPECT_EQ(split,
              (Splitter::Decision{.speaker = 101, .created = true, .alsoMove = {11}, .base = 2}));
    EXPECT_EQ(splitter.profiles.at(101).lines, 2);
    EXPECT_EQ(splitter.profiles.at(101).parent, 2);
    EXPECT_EQ(splitter.profiles.at(101).seconds, 9.0);
    EXPECT_EQ(splitter.lineVoices.at(11).speaker, 101);
    EXPECT_EQ(splitter.lineVoices.at(12).speaker, 101);
    EXPECT_FALSE(splitter.outliers.contains(2));
}

TEST(SpeakerSplitterTest, ApartPartnersAreCollectedInOnePass) {
    // Pairs in ascending order: {1, 3} is passed over before {3, 5} brings 3 in, so 1 is no
    // candidate of slot 5 but an outside speaker, and becomes a guest when it takes the line.
    Splitter splitter;
    const double voiceAngle = std::acos(0.3);
    const double awayAngle = voiceAngle + std::acos(0.6);
    give(splitter, 5, xAxis, 3);
    give(splitter, 1,
         Vector{static_cast<float>(std::cos(awayAngle)), static_cast<float>(std::sin(awayAngle))},
         3);
    splitter.apart = {Splitter::pair(1, 3), Splitter::pair(3, 5)};
    const auto decision = splitter.decide(1, 5, std::nullopt, toward(0.3), 4);
    EXPECT_EQ(decision.speaker, 1);
    EXPECT_TRUE(splitter.guests[5].contains(1));
}

TEST(SpeakerSplitterTest, OutsideSpeakersNeedAClearLead) {
    struct Case {
        double toCandidate;
        int outsideLines;
        Splitter::Id expected;
    };
    // The slot's profile lies on x, the outside profile on y; the voice is 0.62 like y.
    for (const auto& [toCandidate, outsideLines, expected] : {
             Case{0.46, 3, 9}, // margin 0.16
             Case{0.50, 3, 2}, // margin 0.12: the candidate takes it
             Case{0.46, 2, 2}, // two lines never take part from outside
         }) {
        SCOPED_TRACE(testing::Message() << toCandidate << " " << outsideLines);
        Splitter splitter;
        give(splitter, 2, {1, 0, 0}, 3);
        give(splitter, 9, {0, 1, 0}, outsideLines);
        const auto decision = splitter.decide(1, 2, std::nullopt, between(toCandidate, 0.62), 4);
        EXPECT_EQ(decision.speaker, expected);
        EXPECT_EQ(splitter.lineVoices.at(1).speaker, expected);
        EXPECT_EQ(splitter.guests[2].contains(9), expected == 9);
    }
}

TEST(SpeakerSplitterTest, SlotMerges) {
    // Two lines in a row from a slot without a profile to one speaker.
    Splitter splitter;
    give(splitter, 9, xAxis, 3);
    EXPECT_EQ(splitter.decide(1, 2, std::nullopt, xAxis, 4).merge, std::nullopt);
    EXPECT_EQ(splitter.decide(2, 2, std::nullopt, xAxis, 4).merge, (Splitter::Merge{2, 9}));

    // A line the slot keeps as its own starts the count again.
    Splitter restarted;
    give(restarted, 9, xAxis, 3);
    EXPECT_EQ(restarted.slotMerge(2, 9), std::nullopt);
    EXPECT_EQ(restarted.slotMerge(2, 2), std::nullopt);
    EXPECT_EQ(restarted.slotMerge(2, 9), std::nullopt);
    EXPECT_EQ(restarted.slotMerge(2, 9), (Splitter::Merge{2, 9}));

    // Lines sent to two speakers suggest nothing.
    Splitter spread;
    give(spread, 8, {1, 0, 0}, 3);
    give(spread, 9, {0, 1, 0}, 3);
    spread.decide(1, 2, std::nullopt, {1, 0, 0}, 4);
    spread.decide(2, 2, std::nullopt, {0, 1, 0}, 4);
    EXPECT_EQ(spread.decide(3, 2, std::nullopt, {0, 1, 0}, 4).merge, std::nullopt);

    // A slot with 2 lines of its own merges only when the two sums are 0.6 alike.
    for (const auto& [likeness, merges] : {std::pair{0.65, true}, std::pair{0.55, false}}) {
        Splitter twoLines;
        give(twoLines, 2, xAxis, 2);
        give(twoLines, 9, toward(likeness), 3);
        twoLines.decide(1, 2, std::nullopt, toward(likeness), 4);
        const auto second = twoLines.decide(2, 2, std::nullopt, toward(likeness), 4);
        EXPECT_EQ(second.speaker, 9);
        EXPECT_EQ(second.merge.has_value(), merges) << likeness;
    }
}

TEST(SpeakerSplitterTest, ShortLinesAreRecheckedButNeverCounted) {
    struct Case {
        double own;
        bool labelled;
        std::optional<Splitter::Id> expected;
    };
    for (const auto& [own, labelled, expected] : {
             Case{0.4, false, 9},
             Case{0.5, false, std::nullopt},
             Case{0.4, true, std::nullopt},
         }) {
        Splitter splitter;
        give(splitter, 2, {1, 0, 0}, 1);
        give(splitter, 9, {0, 1, 0}, 3);
        if (labelled) {
            splitter.labelled.insert(5);
        }
        EXPECT_EQ(splitter.recheckShort(5, 2, between(own, 0.6)), expected) << own;
        EXPECT_EQ(splitter.profiles.at(9).lines, 3);
        if (!labelled) {
            EXPECT_EQ(splitter.shortVoices.at(5).speaker, expected.value_or(2));
        }
    }
}

TEST(SpeakerSplitterTest, TwinMerges) {
    Splitter splitter;
    give(splitter, 2, xAxis, 2);
    give(splitter, 9, toward(0.86), 4);
    const auto decision = splitter.decide(1, 2, std::nullopt, xAxis, 4);
    EXPECT_EQ(decision.speaker, 2);
    EXPECT_EQ(decision.merge, (Splitter::Merge{2, 9}));

    Splitter equal;
    give(equal, 4, xAxis, 3);
    give(equal, 6, toward(0.86), 3);
    EXPECT_EQ(equal.twinMerge(4), (Splitter::Merge{6, 4}));
    EXPECT_EQ(equal.twinMerge(6), (Splitter::Merge{6, 4}));
    equal.apart.insert(Splitter::pair(4, 6));
    EXPECT_EQ(equal.twinMerge(4), std::nullopt);
    equal.apart.clear();
    equal.declined.insert(Splitter::pair(4, 6));
    EXPECT_EQ(equal.twinMerge(6), std::nullopt);
}

TEST(SpeakerSplitterTest, VoiceTablesDropTheirOldestLines) {
    Splitter splitter;
    for (Splitter::Id line = 1; line <= 2001; ++line) {
        splitter.addVoice(xAxis, 2, 1, line, true, 1);
        splitter.recheckShort(line, 2, xAxis);
    }
    EXPECT_EQ(splitter.lineVoices.size(), 1501u);
    EXPECT_EQ(splitter.lineVoices.begin()->first, 501);
    EXPECT_EQ(splitter.shortVoices.size(), 1501u);
    EXPECT_EQ(splitter.shortVoices.begin()->first, 501);
}

TEST(SpeakerSplitterTest, UnvoicedLinesFollowTheSlotsLastVoicedSpeaker) {
    Splitter splitter;
    splitter.follow(1, 2, 9, true, 10, 20);
    EXPECT_EQ(splitter.follow(2, 2, 2, false, 29, 30), (Splitter::Followed{9, {}}));
    EXPECT_EQ(splitter.follow(3, 2, 2, false, 31, 32), (Splitter::Followed{2, {}}));
    splitter.labelled.insert(4);
    EXPECT_EQ(splitter.follow(4, 2, 2, false, 33, 34), (Splitter::Followed{2, {}}));
    EXPECT_EQ(splitter.follow(5, 2, 2, false, 27, 28), (Splitter::Followed{9, {}}));

    // Lines 2 and 3 lie nearer this voiced line than the last one (20 s), line 5 does not,
    // and line 4 is labelled.
    const auto voiced = splitter.follow(7, 2, 7, true, 36, 40);
    EXPECT_EQ(voiced, (Splitter::Followed{7, {2, 3}}));
    EXPECT_FALSE(splitter.waiting.contains(2));
    EXPECT_EQ(splitter.lastVoiced.at(2).speaker, 7);
}

TEST(SpeakerSplitterTest, DroppingTheLastVoiceEmptiesTheProfile) {
    Splitter splitter;
    splitter.addVoice(xAxis, 2, 1, 1, true, 3);
    splitter.dropVoice(1);
    EXPECT_EQ(splitter.profiles.at(2), (Splitter::Profile{}));
    EXPECT_FALSE(splitter.lineVoices.contains(1));
    EXPECT_EQ(splitter.profileVoice(2), std::nullopt);
}

} // namespace
} // namespace corvela

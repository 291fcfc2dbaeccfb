/*
 * Checks how a SpeakerSplitter applies corrections: joining two speakers, keeping two apart, and
 * answering queries about voices and relabel targets. The tests write the starting state straight
 * into the splitter's maps or build it with addVoice() and decide(), apply a correction, then read
 * the maps back. Those maps refer to each other by speaker id, so a merge has to rewrite or drop
 * the old id wherever it occurs.
 */
#include "speakers/voices/SpeakerSplitter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvela {
namespace {

using Splitter = SpeakerSplitter;
using Vector = Splitter::Vector;
using Channel = Splitter::Channel;

const Vector xAxis{1, 0};
const Vector yAxis{0, 1};

TEST(SpeakerMergeTest, MergingIntoItselfChangesNothing) {
    Splitter splitter;
    splitter.addVoice(xAxis, 5, 1, 1, true, 2);
    // 5 already resolves to 7, and 7 to itself, so merge(5, 7) names one speaker twice, even
    // though 5 still has a profile of its own.
    splitter.alias[5] = 7;
    splitter.alias[7] = 7;
    const auto before = splitter.profiles;
    splitter.merge(7, 7);
    splitter.merge(5, 7);
    EXPECT_EQ(splitter.profiles, before);
    EXPECT_EQ(splitter.alias.size(), 2u);
}

TEST(SpeakerMergeTest, TheSurvivorTakesTheVoicesTalliesAndPendingLines) {
    Splitter splitter;
    splitter.addVoice(xAxis, 5, 1, 1, true, 2);
    splitter.addVoice(xAxis, 5, 1, 2, true, 3);
    splitter.addVoice(yAxis, 7, 1, 3, true, 4);
    splitter.shortVoices[4] = {5, xAxis};
    splitter.lastVoiced[5] = {40, 5};
    splitter.lastVoiced[7] = {30, 7};
    splitter.lastVoiced[2] = {35, 5};
    splitter.waiting[5] = {{8, 39}};
    splitter.waiting[7] = {{9, 29}};
    splitter.sent[3] = {{5, 2}, {7, 1}};
    splitter.sent[5] = {{7, 1}};
    splitter.apart = {Splitter::pair(5, 9), Splitter::pair(5, 7)};
    splitter.guests[2] = {5, 6};
    splitter.profiles[12] = {.parent = 5};
    splitter.outliers[5] = {10, yAxis, 3};

    splitter.merge(5, 7);

    EXPECT_EQ(splitter.root(5), 7);
    EXPECT_EQ(splitter.decide(20, 5, std::nullopt, {}, 1).speaker, 7);
    const auto& survivor = splitter.profiles.at(7);
    // The sums add up unnormalised: {2, 0} from the two lines of 5 plus {0, 1} from 7. The seconds
    // are 2 + 3 + 4.
    EXPECT_EQ(survivor.sum, (Vector{2, 1}));
    EXPECT_EQ(survivor.lines, 3);
    EXPECT_EQ(survivor.seconds, 9);
    EXPECT_FALSE(splitter.profiles.contains(5));
    EXPECT_EQ(splitter.lineVoices.at(1).speaker, 7);
    EXPECT_EQ(splitter.shortVoices.at(4).speaker, 7);
    // Of the two ends, 40 and 30, the later is kept, with its speaker rewritten from 5 to 7.
    EXPECT_EQ(splitter.lastVoiced.at(7).end, 40);
    EXPECT_EQ(splitter.lastVoiced.at(7).speaker, 7);
    EXPECT_EQ(splitter.lastVoiced.at(2).speaker, 7);
    EXPECT_FALSE(splitter.lastVoiced.contains(5));
    ASSERT_EQ(splitter.waiting.at(7).size(), 2u);
    EXPECT_EQ(splitter.waiting.at(7)[1].line, 8);
    EXPECT_EQ(splitter.sent.at(3), (std::map<Splitter::Id, int>{{7, 3}}));
    EXPECT_FALSE(splitter.sent.contains(5));
    // {5, 9} becomes {7, 9}, while {5, 7} would pair 7 with itself and is dropped. The guest 5
    // below is removed, not renamed.
    EXPECT_EQ(splitter.apart, (std::set<Splitter::Pair>{Splitter::pair(7, 9)}));
    EXPECT_EQ(splitter.guests.at(2), (std::set<Splitter::Id>{6}));
    EXPECT_EQ(splitter.profiles.at(12).parent, 7);
    EXPECT_FALSE(splitter.outliers.contains(5));
}

TEST(SpeakerMergeTest, AChannelChildsVoicesStayOutOfTheSurvivor) {
    Splitter splitter;
    // 8 s establish the microphone for slot 2 (6 s are enough, 5.9 s are not), so the system line
    // that follows opens child 101.
    splitter.decide(1, 2, Channel::microphone, xAxis, 8);
    const auto child = splitter.decide(2, 2, Channel::system, yAxis, 4);
    ASSERT_EQ(child.speaker, 101);
    ASSERT_EQ(splitter.lineVoices.at(2).speaker, 101);

    splitter.merge(101, 2);

    // A copy, because the profile is compared with this state again after dropVoice().
    const auto survivor = splitter.profiles.at(2);
    EXPECT_EQ(survivor.lines, 1);
    EXPECT_FALSE(splitter.channelChildren.contains(2));
    EXPECT_FALSE(splitter.channelSeconds.contains(2));
    // The child's line keeps its voice, but as one that no profile counted: moving it later
    // must not take it out of the survivor's profile.
    EXPECT_EQ(splitter.lineVoice(2), yAxis);
    EXPECT_FALSE(splitter.lineVoices.contains(2));
    splitter.dropVoice(2);
    EXPECT_EQ(splitter.profiles.at(2), survivor);

    // The slot's channel balance starts again.
    EXPECT_EQ(splitter.decide(3, 2, Channel::system, {}, 1).speaker, 2);
}

TEST(SpeakerKeepApartTest, WithoutSeedsItOnlyRecordsThePair) {
    Splitter splitter;
    splitter.addVoice(xAxis, 3, 1, 1, true, 4);
    splitter.addVoice(yAxis, 3, 1, 2, true, 4);
    // Speaker 4 has no voice and no line is labelled, so there is nothing to sort against and both
    // lines stay with 3.
    EXPECT_TRUE(splitter.keepApart(3, 4, {}, {}).empty());
    EXPECT_TRUE(splitter.apart.contains(Splitter::pair(3, 4)));
    EXPECT_TRUE(splitter.keepApart(3, 3, {{1, 0}}, {}).empty());
}

TEST(SpeakerKeepApartTest, LinesAreSortedAgainByVoice) {
    // Speaker 3 holds six lines of one voice and three of another; speaker 4 has one line,
    // labelled by the user, in that other voice.
    Splitter splitter;
    for (Splitter::Id line = 1; line <= 6; ++line) {
        splitter.addVoice(xAxis, 3, 1, line, true, 4);
    }
    for (Splitter::Id line = 7; line <= 9; ++line) {
        splitter.addVoice(Vector{0.1f, 0.995f}, 3, 1, line, true, 4);
    }
    splitter.addVoice(yAxis, 4, 1, 10, true, 4);
    // No seeds are passed below, but each side has a labelled line: 10 on y for 4, and 1 on x for
    // 3.
    splitter.labelled.insert(10);
    splitter.labelled.insert(1);
    splitter.shortVoices[11] = {3, yAxis};
    splitter.shortVoices[12] = {4, xAxis};
    splitter.labelled.insert(12);

    const auto moves = splitter.keepApart(3, 4, {}, {});

    EXPECT_EQ(moves, (std::vector<Splitter::Move>{{7, 4}, {8, 4}, {9, 4}, {11, 4}}));
    EXPECT_EQ(splitter.profiles.at(3).lines, 6);
    EXPECT_EQ(splitter.profiles.at(4).lines, 4);
    EXPECT_EQ(splitter.lineVoices.at(10).speaker, 4);
    EXPECT_EQ(splitter.shortVoices.at(12).speaker, 4);
}

// A unit vector at `degrees` from the x axis.
Vector at(double degrees) {
    const double radians = degrees * M_PI / 180;
    return {static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians))};
}

TEST(SpeakerKeepApartTest, OneSidedSeedsGiveTheOtherSideItsFarthestQuarter) {
    // Only 3 has a seed, on the x axis. 4's farthest voices become its seeds: a quarter of
    // its lines from 5 on, else one. The lines at 36° fall to 4 only with the three seeds
    // 80°, 60° and 60°, and to 3 with the single seed 80°.
    struct Case {
        std::vector<double> angles;
        std::size_t moved;
    };
    // A quarter of 12 lines is 3 seeds: 36° is 24° from the 60° ones but 36° from the x axis, so
    // just the six 10° lines move. With 4 lines the one seed, 80°, is 44° away from 36°, so 10°
    // and 36° both move.
    for (const auto& [angles, moved] : {
             Case{{10, 10, 10, 10, 10, 10, 36, 36, 36, 80, 60, 60}, 6},
             Case{{10, 36, 60, 80}, 2},
         }) {
        Splitter splitter;
        for (std::size_t i = 0; i < angles.size(); ++i) {
            splitter.addVoice(at(angles[i]), 4, 1, static_cast<Splitter::Id>(i + 1), true, 2);
        }
        // The seed has length 2 and must count by direction alone. Unnormalised, it would score 2
        // * 0.5 = 1 with the 60° line of the second case, more than the 0.94 of the 80° seed, and
        // a third line would move.
        const auto moves = splitter.keepApart(3, 4, {Vector{2, 0}}, {});
        EXPECT_EQ(moves.size(), moved) << angles.size();
        for (const auto& move : moves) {
            EXPECT_EQ(move.speaker, 3);
            EXPECT_LT(angles[static_cast<std::size_t>(move.line - 1)], 40);
        }
        EXPECT_TRUE(splitter.apart.contains(Splitter::pair(3, 4)));
    }
}

TEST(SpeakerCorrectionQueriesTest, Answers) {
    Splitter splitter;
    splitter.addVoice(xAxis, 3, 1, 1, true, 4);
    // No voices of 5 at all: no answer, so the controller merges.
    EXPECT_EQ(splitter.voiceAgreement(5, 3), std::nullopt);
    splitter.addVoice(xAxis, 5, 1, 2, true, 4);
    splitter.addVoice(yAxis, 5, 1, 3, true, 4);
    splitter.shortVoices[4] = {5, Vector{0.9f, 0.1f}};
    EXPECT_EQ(splitter.voiceAgreement(5, 3), (Splitter::Agreement{2, 3}));
    EXPECT_EQ(splitter.voiceAgreement(3, 3), std::nullopt);

    EXPECT_EQ(splitter.lineVoice(2), xAxis);
    EXPECT_EQ(splitter.lineVoice(4), (Vector{0.9f, 0.1f}));
    EXPECT_EQ(splitter.lineVoice(99), std::nullopt);

    splitter.addVoice(xAxis, 3, 1, 5, true, 4);
    EXPECT_FALSE(splitter.isFar(yAxis, 3)); // two lines are too few to tell
    splitter.addVoice(xAxis, 3, 1, 6, true, 4);
    EXPECT_TRUE(splitter.isFar(yAxis, 3));
    EXPECT_FALSE(splitter.isFar(xAxis, 3));

    const auto profile = splitter.profileVoice(3);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->vector, xAxis);
    EXPECT_EQ(profile->lines, 3);
    EXPECT_EQ(profile->seconds, 12);
}

TEST(SpeakerCorrectionQueriesTest, RelabelTargets) {
    Splitter splitter;
    splitter.profiles[101] = {.parent = 2};
    splitter.profiles[102] = {.parent = 2, .channel = Channel::system};

    EXPECT_EQ(splitter.relabelTarget(101, 2, false), 2);
    EXPECT_FALSE(splitter.guests.contains(2));
    // 8 is a stranger to 101's parent, so it becomes a guest of 2, not of 101. Going back to 2
    // itself recorded none.
    EXPECT_EQ(splitter.relabelTarget(101, 8, false), 8);
    EXPECT_EQ(splitter.guests.at(2), (std::set<Splitter::Id>{8}));

    // The profiles above were inserted by hand, which leaves nextId at 101, an id already taken.
    splitter.nextId = 103;
    EXPECT_EQ(splitter.relabelTarget(101, 0, true), 103);
    EXPECT_EQ(splitter.profiles.at(103).parent, 2);
    // A channel child stands for itself.
    EXPECT_EQ(splitter.relabelTarget(102, 0, true), 104);
    EXPECT_EQ(splitter.profiles.at(104).parent, 102);
}

} // namespace
} // namespace corvela

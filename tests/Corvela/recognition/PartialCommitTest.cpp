/*
 * Checks how a growing partial transcript is split into text that is committed for good and text
 * that may still change. The small rules come first: what remains after the committed lead, when a
 * new text is a restart, and where a commit may end. The step tests then run those rules in
 * sequence on one State, whose committed text and timed history carry over from call to call.
 * Times are passed in as arguments, so the tests need no clock.
 */
#include "recognition/PartialCommit.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Time = PartialCommit::Time;

const Time kStart{std::chrono::seconds(1'700'000'000)};

// The committed text is normally a prefix and is cut off together with the space after it. When
// the recognizer has revised the beginning, the end of the committed text is looked for instead:
// "budget is fine" closes "the budget is fine" and opens the new text, so "and we go on" remains.
// Without such an overlap the whole text is returned.
TEST(PartialCommitTest, RemainderRule) {
    struct Case {
        const char* text;
        const char* committed;
        const char* expected;
    };
    for (const Case& c : {
             Case{"anything", "", "anything"},
             Case{"the budget. next", "the budget.", "next"},
             Case{"budget is fine and we go on", "the budget is fine", "and we go on"},
             Case{"whole text", "xy", "whole text"},
             Case{"no overlap at all", "something else", "no overlap at all"},
         }) {
        EXPECT_EQ(PartialCommit::remainder(c.text, c.committed), c.expected) << c.text;
    }
}

// A restart needs a long earlier text and a much shorter new one with a different beginning.
// "okay" has 4 characters against 23 and counts. "hello" is too short as the earlier text, "we
// can" begins like the old one, and "a longer new text" is too long at 17 characters.
TEST(PartialCommitTest, RestartDetection) {
    EXPECT_TRUE(PartialCommit::looksLikeRestart("we agreed on the budget", "okay"));
    EXPECT_FALSE(PartialCommit::looksLikeRestart("hello", "x"));
    EXPECT_FALSE(PartialCommit::looksLikeRestart("we agreed on the budget", "we can"));
    EXPECT_FALSE(PartialCommit::looksLikeRestart("we agreed on the budget", "a longer new text"));
}

TEST(PartialCommitTest, CommitPoints) {
    struct Case {
        const char* name;
        const char* text;
        const char* committed;
        const char* older;
        bool cjk;
        // No value means that nothing may be committed yet.
        std::optional<const char*> expected;
    };
    // A commit point must lie in the lead that the current and the older text share, and not too
    // near the end. With "budgie" in the older text the shared lead breaks off before the full
    // stop, so nothing is committed. In Chinese text a sentence of four characters before its mark
    // is enough and one of two is not, while a clause ending in a comma needs 15 characters with
    // the comma counted.
    const std::vector<Case> cases{
        {"SentenceEnd", "we agreed on the budget. next we look at", "",
         "we agreed on the budget. next we", false, "we agreed on the budget."},
        {"OlderTooShort", "we agreed on the budget. next we look at", "", "we agreed on the", false,
         std::nullopt},
        {"SentenceEndInKeptTail", "we agreed on the budget.", "", "we agreed on the budget.", false,
         std::nullopt},
        {"CjkSentenceEndAtFour", "我们开会。然后呢", "", "我们开会。然后", true, "我们开会。"},
        {"CjkSentenceTooShort", "我会。然后呢啊", "", "我会。然后呢", true, std::nullopt},
        {"CjkClauseAtFifteen", "一二三四五六七八九十一二三四，后面的", "",
         "一二三四五六七八九十一二三四，后", true, "一二三四五六七八九十一二三四，"},
        {"CjkClauseAtFourteen", "一二三四五六七八九十一二三，后面的", "",
         "一二三四五六七八九十一二三，后", true, std::nullopt},
        {"LaterCandidateWins", "first sentence. second sentence. and more words", "",
         "first sentence. second sentence. and", false, "first sentence. second sentence."},
        {"OlderChanged", "we agreed on the budget. next we look at", "",
         "we agreed on the budgie. next we", false, std::nullopt},
        {"TextLeftCommitted", "different now. and so on and on", "we agreed.", "we agreed. next",
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto point =
            PartialCommit::commitPoint(QString::fromUtf8(c.text), QString::fromUtf8(c.committed),
                                       QString::fromUtf8(c.older), c.cjk);
        if (c.expected) {
            EXPECT_EQ(point, QString::fromUtf8(*c.expected)) << c.name;
        } else {
            EXPECT_FALSE(point) << c.name;
        }
    }
}

TEST(PartialCommitTest, PartialStepsCommitStablePiecesAndRestarts) {
    PartialCommit::State state;
    auto step =
        PartialCommit::partialStep("we agreed on the budget. next we", kStart, state, false);
    // The history holds no older text to compare with yet, so the full text stays partial.
    EXPECT_TRUE(step.final.isEmpty());
    EXPECT_EQ(step.partial, "we agreed on the budget. next we");

    // An entry exactly 1.2 s old counts as the older text.
    step = PartialCommit::partialStep("we agreed on the budget. next we look at", kStart + 1200ms,
                                      state, false);
    EXPECT_EQ(step.final, "we agreed on the budget.");
    EXPECT_EQ(step.partial, "next we look at");
    EXPECT_EQ(state.committed, "we agreed on the budget.");

    // This text is a restart. The part that was shown but not yet committed is handed out as
    // final, or it would be lost, and the committed text is cleared because the new utterance no
    // longer begins with it.
    step = PartialCommit::partialStep("okay", kStart + 1500ms, state, false);
    EXPECT_EQ(step.final, "next we look at");
    EXPECT_EQ(step.partial, "okay");
    EXPECT_TRUE(state.committed.isEmpty());
    ASSERT_EQ(state.history.size(), 1u);

    // The entry for "okay" was made at 1.5 s and is 4.5 s old here, which leaves just the one
    // added by this call.
    EXPECT_EQ(PartialCommit::partialStep("okay then", kStart + 6s, state, false).partial,
              "okay then");
    EXPECT_EQ(state.history.size(), 1u) << "entries older than 3.6 s are dropped";

    EXPECT_EQ(PartialCommit::finalStep("okay then. fine", "okay then."), "fine");
    EXPECT_EQ(PartialCommit::finalStep("okay then.", "okay then."), "");
}

// Closing an utterance commits whatever is not yet committed and leaves no partial. The state then
// remembers the whole closed text, which is why closing the same text again yields an empty final
// instead of a repeat.
TEST(PartialCommitTest, ClosedUtterancesAreCommittedWholeAndOnce) {
    struct Case {
        const char* name;
        const char* committed;
        const char* text;
        const char* final;
    };
    const std::vector<Case> cases{
        {"NothingCommitted", "", "we agreed on the budget.", "we agreed on the budget."},
        {"EarlierUtteranceCommitted", "we agreed.", "we agreed. next we look at it.",
         "next we look at it."},
        {"StableLeadCommitted", "we agreed on the budget and", "we agreed on the budget and then.",
         "then."},
        {"RevisedLeadFoundByItsTail", "we agreed on the budgie is fine",
         "we agreed on the budget is fine and we go on.", "and we go on."},
        {"ClosedAgainUnchanged", "we agreed.", "we agreed.", ""},
    };
    for (const Case& c : cases) {
        PartialCommit::State state{c.committed, {{kStart, c.committed}}};
        const auto step = PartialCommit::closingStep(c.text, kStart + 100ms, state);
        EXPECT_EQ(step.final, c.final) << c.name;
        EXPECT_TRUE(step.partial.isEmpty()) << c.name;
        EXPECT_EQ(state.committed, c.text) << c.name;
    }

    // What follows a closed utterance is shown, then committed by its own stable lead, without
    // the closed text again.
    PartialCommit::State state;
    (void)PartialCommit::closingStep("we agreed.", kStart, state);
    auto step =
        PartialCommit::partialStep("we agreed. next we look at", kStart + 100ms, state, false);
    EXPECT_TRUE(step.final.isEmpty());
    EXPECT_EQ(step.partial, "next we look at");
    step = PartialCommit::partialStep("we agreed. next we look at it. and more", kStart + 1300ms,
                                      state, false);
    // The entry made at 100 ms is exactly 1.2 s old now, but its text stops before "it.", so the
    // shared lead holds no new sentence end and nothing more is committed.
    EXPECT_EQ(step.partial, "next we look at it. and more");
    EXPECT_EQ(PartialCommit::finalStep("we agreed. next we look at it.", state.committed),
              "next we look at it.");
}

} // namespace
} // namespace corvela

/*
 * Exercises the caption list through its life: a partial line grows, is committed under a lasting
 * id, and may then be translated, corrected, given a speaker, forgotten or cleared. The visible
 * lines are a capped view, while the archive and the tables of times, translations and speakers
 * are keyed by id, so most checks compare the two sides. A fake clock sets the moments that
 * starts, times, quote() and forget() work with.
 */
#include "recognition/CaptionModel.h"
#include "recognition/KeyedCaptionLine.h"

#include "FakeClock.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;

class CaptionModelTest : public ::testing::Test {
protected:
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    CaptionModel model{clock};
};

TEST_F(CaptionModelTest, PartialsTurnIntoTheCommittedLine) {
    const auto first = clock->wall();
    model.showPartial("hel");
    clock->advance(1s);
    model.showPartial("hello wor");
    ASSERT_EQ(model.lines.size(), 1u);
    EXPECT_EQ(model.lines[0].id, 0);
    EXPECT_EQ(model.lines[0].text, "hello wor");
    clock->advance(1s);
    // The commit replaces the partial, which had id 0, instead of adding a line. The start stays
    // at the first partial and the time is that of the commit, two seconds later.
    const int id = model.commit("hello world");
    ASSERT_EQ(model.lines.size(), 1u);
    EXPECT_EQ(model.lines[0], (CaptionLine{.id = id, .text = "hello world"}));
    EXPECT_EQ(model.starts.at(id), first);
    EXPECT_EQ(model.times.at(id), first + 2s);
    EXPECT_FALSE(model.partialActive);

    // With no partial before it, the moment speech began is unknown, so starts gets no entry.
    const int second = model.commit("no partial before");
    EXPECT_EQ(second, id + 1);
    EXPECT_FALSE(model.starts.contains(second));
    EXPECT_EQ(model.lines.size(), 2u);
}

TEST_F(CaptionModelTest, VisibleLinesAreCappedAndThePartialStaysLast) {
    // One more than the cap of 200: line "0" leaves the view but stays in the archive.
    for (int i = 0; i < 201; ++i) {
        model.commit(QString::number(i));
    }
    EXPECT_EQ(model.lines.size(), 200u);
    EXPECT_EQ(model.lines.front().text, "1");
    EXPECT_EQ(model.archive.size(), 201u);

    model.showPartial("typing");
    EXPECT_EQ(model.lines.size(), 201u);
    // The partial alone did not trim the list, so it held 201. The status goes in before the
    // partial, making 202, and trimming to 200 drops "1" and "2" from the front.
    model.addStatus(Wording::value("[Audio] status"));
    ASSERT_EQ(model.lines.size(), 200u);
    EXPECT_EQ(model.lines.back().text, "typing");
    EXPECT_TRUE(model.lines[198].isStatus);
    EXPECT_EQ(model.lines.front().text, "3");
}

TEST_F(CaptionModelTest, TranslationKeepsTheRecognizedTextInOriginal) {
    const int id = model.commit("hello");
    model.setTranslation(id, "你好");
    EXPECT_EQ(model.lines[0].text, "你好");
    EXPECT_EQ(model.lines[0].original, "hello");
    // Once a line is translated, a correction must go to original and the archive; written to
    // text, it would overwrite the translation.
    model.replaceText(id, "Hello.");
    EXPECT_EQ(model.lines[0].text, "你好");
    EXPECT_EQ(model.lines[0].original, "Hello.");
    EXPECT_EQ(model.archive.at(id), "Hello.");

    const int plain = model.commit("fix me");
    model.replaceText(plain, "fixed");
    EXPECT_EQ(model.lines[1].text, "fixed");
    EXPECT_FALSE(model.lines[1].original);

    // An unknown id must be ignored without creating entries in the tables.
    model.setTranslation(99, "nothing");
    model.replaceText(99, "nothing");
    EXPECT_FALSE(model.translations.contains(99));
    EXPECT_FALSE(model.archive.contains(99));
}

TEST_F(CaptionModelTest, SpeakerOfAnUnarchivedLineChangesNothing) {
    // Neither id is in the archive: 0 never belongs to a committed line, and the other has just
    // been forgotten. No display number may be used up for them.
    model.setSpeaker(0, 4);
    const int id = model.commit("gone");
    model.forget(model.times.at(id));
    model.setSpeaker(id, 4);
    EXPECT_TRUE(model.displayNumbers.empty());
    EXPECT_EQ(model.nextDisplayNumber, 1);
}

TEST_F(CaptionModelTest, MergingMovesLinesNameAndNumber) {
    const int a = model.commit("one");
    const int b = model.commit("two");
    const int c = model.commit("three");
    model.setSpeaker(a, 1);
    model.setSpeaker(b, 2);
    model.setSpeaker(c, 2);
    model.speakerNames[2] = "Ada";
    // Returns the number of lines moved, here b and c. Slot 1 had no name and takes over Ada,
    // while slot 2 still resolves to it through its alias.
    EXPECT_EQ(model.mergeSpeaker(2, 1), 2);
    EXPECT_EQ(model.lines[1].speaker, 1);
    EXPECT_EQ(model.speakerName(1), "Ada");
    EXPECT_EQ(model.speakerName(2), "Ada");
    EXPECT_FALSE(model.displayNumbers.contains(2));
    EXPECT_EQ(model.slotsInDisplayOrder(), std::vector<int>{1});
    EXPECT_EQ(model.plainText(), "Ada: one\nAda: two\nAda: three");
    EXPECT_EQ(model.mergeSpeaker(1, 1), 0);

    // The detached slot gets a fresh number, 3, and not its old 2. The name stayed with slot 1, so
    // it shows as S3.
    model.detachAlias(2);
    EXPECT_EQ(model.displayNumbers.at(2), 3);
    EXPECT_EQ(model.speakerName(2), "S3");
}

TEST_F(CaptionModelTest, SpeakerNamesFollowAtMostEightAliases) {
    // Builds the chain 10 to 11 and so on up to 20. Eight steps from 10 end at 18, so the name on
    // 19 is out of reach.
    for (int slot = 10; slot < 20; ++slot) {
        model.aliases[slot] = slot + 1;
    }
    model.speakerNames[18] = "eight steps";
    model.speakerNames[19] = "nine steps";
    EXPECT_EQ(model.speakerName(10), "eight steps");
    EXPECT_EQ(model.speakerName(7), "S7");
    model.displayNumbers[5] = 3;
    EXPECT_EQ(model.speakerName(5), "S3");
    // A cycle must end too: eight steps between 30 and 31 come back to 30.
    model.aliases[30] = 31;
    model.aliases[31] = 30;
    EXPECT_EQ(model.speakerName(30), "S30");
}

TEST_F(CaptionModelTest, RendersTranslationsUnderTheirLines) {
    const int a = model.commit("hello");
    model.commit("bye");
    model.setTranslation(a, "你好");
    // Slot 3 is shown as S1 because display numbers follow the order in which speakers first
    // appear.
    model.setSpeaker(a, 3);
    EXPECT_EQ(model.textWithTranslations(), QString::fromUtf8("S1: hello\n  → 你好\nbye"));
    EXPECT_EQ(model.plainText(), "S1: hello\nbye");
}

TEST_F(CaptionModelTest, QuotesTheLinesAroundAMoment) {
    EXPECT_FALSE(model.quote(clock->wall(), 2));
    std::vector<int> ids;
    for (int i = 0; i < 6; ++i) {
        ids.push_back(model.commit(QString::number(i)));
        clock->advance(10s);
    }
    model.setTranslation(ids[1], "one");
    const auto start = model.times.at(ids[0]);
    // A moment before all lines picks the first one, and with nothing ahead of it the quote holds
    // the target and two lines after it.
    const auto first = model.quote(start - 1h, 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->targetId, ids[0]);
    ASSERT_EQ(first->lines.size(), 3u);
    EXPECT_TRUE(first->lines[0].isTarget);
    EXPECT_EQ(first->lines[1].translation, "one");
    EXPECT_FALSE(first->lines[2].translation);

    // At 31 s the line committed at 30 s is the target, with two lines on each side.
    const auto middle = model.quote(start + 31s, 2);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->targetId, ids[3]);
    EXPECT_EQ(middle->lines.front().id, ids[1]);
    EXPECT_EQ(middle->lines.back().id, ids[5]);
}

TEST_F(CaptionModelTest, ForgetRemovesLaterLinesFromEveryTable) {
    const auto start = clock->wall();
    model.addStatus(Wording::value("status"));
    const int a = model.commit("keep");
    clock->advance(5s);
    const int b = model.commit("drop");
    model.setTranslation(b, "x");
    model.setSpeaker(b, 1);
    model.spoken.insert(b);
    model.showPartial("partial");
    EXPECT_TRUE(model.forget(clock->wall() + 1s).empty());
    // Only b, committed at 5 s, is late enough. The status line, a and the partial remain visible.
    EXPECT_EQ(model.forget(start + 1s), std::set<int>{b});
    EXPECT_TRUE(model.archive.contains(a));
    for (const bool present :
         {model.archive.contains(b), model.translations.contains(b), model.times.contains(b),
          model.speakers.contains(b), model.spoken.contains(b)}) {
        EXPECT_FALSE(present);
    }
    ASSERT_EQ(model.lines.size(), 3u);
    EXPECT_EQ(model.lines.back().text, "partial");
    // The limit is inclusive: a was committed exactly at start and goes as well.
    EXPECT_EQ(model.forget(start), std::set<int>{a});
    EXPECT_EQ(model.lines.size(), 2u);
}

TEST_F(CaptionModelTest, ClearKeepsIdsAndNames) {
    const int id = model.commit("one");
    model.setSpeaker(id, 1);
    model.speakerNames[1] = "Ada";
    model.voiceHint[1] = {"Ada", 0.9f};
    model.clear();
    EXPECT_TRUE(model.lines.empty());
    EXPECT_TRUE(model.archive.empty());
    EXPECT_TRUE(model.voiceHint.empty());
    EXPECT_EQ(model.nextDisplayNumber, 1);
    // Ids go on counting after clear(), so an id kept from before cannot point to a new line.
    EXPECT_EQ(model.commit("two"), id + 1);
    EXPECT_EQ(model.speakerNames.at(1), "Ada");
}

TEST_F(CaptionModelTest, CopiesAreSnapshots) {
    model.commit("one");
    const CaptionModel frozen = model;
    model.replaceText(1, "changed");
    EXPECT_EQ(frozen.lines[0].text, "one");
}

TEST(KeyedCaptionLineTest, GivesIdZeroLinesNegativeIds) {
    const std::vector<CaptionLine> lines{{.id = 0, .text = "s", .isStatus = true},
                                         {.id = 5, .text = "line"},
                                         {.id = 0, .text = "partial"}};
    const auto keyed = KeyedCaptionLine::make(lines);
    ASSERT_EQ(keyed.size(), 3u);
    // An id of 0 becomes index minus size: 0 - 3 = -3 and 2 - 3 = -1. A partial at the end thus
    // keeps the key -1 however long the list grows.
    EXPECT_EQ(keyed[0].id, -3);
    EXPECT_EQ(keyed[1].id, 5);
    EXPECT_EQ(keyed[2].id, -1);
    EXPECT_EQ(keyed[2].index, 2);
}

} // namespace
} // namespace corvela

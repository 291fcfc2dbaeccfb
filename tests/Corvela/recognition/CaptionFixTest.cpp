/*
 * Checks how a corrected caption is merged into the recognized one: CaptionFix::merge takes over a
 * change only where it is plausible as a repair of what was heard, and otherwise keeps the
 * recognized words. The table of merge cases covers this from the outside. The later tests cover
 * what such a decision can rest on: the split into tokens, the likeness of two syllables, and the
 * initial and final of a character.
 */
#include "recognition/CaptionFix.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Kind = CaptionFix::Kind;

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores, as GoogleTest demands. The texts are UTF-8.
struct MergeCase {
    const char* name;
    const char* recognized;
    const char* corrected;
    const char* expected;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, MergesAsSpecified) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(CaptionFix::merge(QString::fromUtf8(c.recognized), QString::fromUtf8(c.corrected)),
              QString::fromUtf8(c.expected));
}

// One text can hold both outcomes: in FillerAcceptedSoundRejected the filler 嗯 goes, while 北 stays
// because 南 sounds nothing like it. An empty correction deletes nothing, and an empty recognized
// text gains nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        MergeCase{"LetterCaseTakesCorrected", "we met in paris", "We met in Paris",
                  "We met in Paris"},
        MergeCase{"FillerAcceptedSoundRejected", "嗯我们要去北京", "我们要去南京", "我们要去北京"},
        MergeCase{"NegationAddedIsRejected", "I can go", "I can't go", "I can go"},
        MergeCase{"NumeralChangeIsRejected", "there are 3 cases", "there are 4 cases",
                  "there are 3 cases"},
        MergeCase{"RepeatedWordDeleted", "the the meeting", "the meeting", "the meeting"},
        MergeCase{"UnrelatedWordsRejected", "send it to bob", "send it to the office",
                  "send it to bob"},
        MergeCase{"SoundAlikeAccepted", "their going", "they're going", "they're going"},
        MergeCase{"PunctuationOnlyAccepted", "好的.", "好的。", "好的。"},
        MergeCase{"DroppedFillerTakesLeadingMarks", "um, we go", "they go", "we go"},
        MergeCase{"DroppedFillerRepairsSentenceEnd", "好，嗯。", "行", "好。"},
        MergeCase{"SoundAlikeChineseAccepted", "他是老师", "她是老师", "她是老师"},
        MergeCase{"NonNeighbourDeletionRejected", "we go home now", "we go now", "we go home now"},
        // 億 is not in the list of numerals but is a number: a hundred million stays.
        MergeCase{"TraditionalNumeralChangeIsRejected", "十億元", "十一元", "十億元"},
        MergeCase{"EmptyCorrected", "keep me", "", "keep me"},
        MergeCase{"EmptyRecognized", "", "new words", ""},
        MergeCase{"NewWordsWhereOnlyFillerStood", "um.", "Hello.", "."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptionFixTest, TokenizesWordsMarksAndCharacters) {
    // Apostrophes stay within a word, even at its end, but the point in 3.5 splits it into three
    // tokens. Han characters and kana come one by one, under different kinds.
    const auto tokens = CaptionFix::tokenize(QString::fromUtf8("don't dogs' 3.5 我们かな"));
    const std::vector<CaptionFix::Token> expected{{"don't", Kind::word},
                                                  {" ", Kind::mark},
                                                  {"dogs'", Kind::word},
                                                  {" ", Kind::mark},
                                                  {"3", Kind::word},
                                                  {".", Kind::mark},
                                                  {"5", Kind::word},
                                                  {" ", Kind::mark},
                                                  {QString::fromUtf8("我"), Kind::han},
                                                  {QString::fromUtf8("们"), Kind::han},
                                                  {QString::fromUtf8("か"), Kind::other},
                                                  {QString::fromUtf8("な"), Kind::other}};
    EXPECT_EQ(tokens, expected);
}

TEST(CaptionFixTest, SyllableScoresFollowTheFuzzyRules) {
    struct Pair {
        const char* a;
        const char* b;
        double score;
    };
    // The scores fit two halves of 0.5 each for initial and final, with 0.25 for a near match: shi
    // and si differ in a fuzzy initial (0.25 + 0.5), xin and xing in a fuzzy final, and ba and bai
    // share only the initial.
    for (const Pair& p : {Pair{"他", "她", 1.0}, Pair{"是", "四", 0.75}, Pair{"心", "星", 0.75},
                          Pair{"北", "南", 0.0}, Pair{"八", "白", 0.5}}) {
        EXPECT_DOUBLE_EQ(CaptionFix::syllableScore(QString::fromUtf8(p.a), QString::fromUtf8(p.b)),
                         p.score)
            << p.a << " " << p.b;
    }
}

TEST(CaptionFixTest, PinyinPartsNormalizeZeroInitials) {
    struct Part {
        const char* character;
        const char* initial;
        const char* final;
    };
    // A written y or w is no initial: yao gives an empty initial with iao, wo gives uo, and yu
    // gives v, so that such syllables compare by their real finals.
    for (const Part& p : {Part{"中", "zh", "ong"}, Part{"鱼", "", "v"}, Part{"一", "", "i"},
                          Part{"五", "", "u"}, Part{"要", "", "iao"}, Part{"我", "", "uo"}}) {
        const auto parts = CaptionFix::pinyinParts(QString::fromUtf8(p.character));
        EXPECT_EQ(parts.initial, QString::fromUtf8(p.initial)) << p.character;
        EXPECT_EQ(parts.final, QString::fromUtf8(p.final)) << p.character;
    }
}

} // namespace
} // namespace corvela

/*
 * Pins down the character tests that tell scripts apart. The first test checks range edges with
 * single code points, the second the filters and the share of East Asian letters, and the later
 * ones the guesses built on such questions: whether a text looks Chinese or English, and what
 * remains of it without spaces and punctuation.
 */
#include "languages/ScriptTests.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Takes a full code point because values above 0xFFFF, such as 0x1F600, need two QChars; fromUcs4
// makes the pair.
QString scalar(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

TEST(ScriptTests, EachTestLooksForItsRangeScalarByScalar) {
    EXPECT_TRUE(ScriptTests::containsKana(u"カタカナ"));
    EXPECT_TRUE(ScriptTests::containsKana(u"ひらがな"));
    EXPECT_FALSE(ScriptTests::containsKana(u"漢字"));
    EXPECT_TRUE(ScriptTests::containsCJK(u"漢字"));
    EXPECT_TRUE(ScriptTests::containsHangul(u"한국어"));
    EXPECT_TRUE(ScriptTests::containsCJK(u"한국어"));
    // Hangul here means composed syllables; these conjoining letters lie outside the range and do
    // not count as CJK either.
    EXPECT_FALSE(ScriptTests::containsHangul(scalar(0x1100) + scalar(0x11FF)));
    EXPECT_FALSE(ScriptTests::containsCJK(scalar(0x1100) + scalar(0x11FF)));
    // 0x30FF is the last code point counted as kana, and the next one is already outside.
    EXPECT_TRUE(ScriptTests::containsKana(scalar(0x30FF)));
    EXPECT_FALSE(ScriptTests::containsKana(scalar(0x3100)));
    EXPECT_TRUE(ScriptTests::containsAboveU2E7F(scalar(0x2E80)));
    EXPECT_FALSE(ScriptTests::containsAboveU2E7F(scalar(0x2E7F)));
    EXPECT_TRUE(ScriptTests::containsAboveU2E7F(scalar(0x1F600)));
    EXPECT_FALSE(ScriptTests::containsAboveU2E7F(scalar(0x263A)));
    EXPECT_FALSE(ScriptTests::containsLetter(u"123 !?"));
    EXPECT_TRUE(ScriptTests::containsLetter(u"é"));
    EXPECT_TRUE(ScriptTests::containsLetter(u"中"));
    // Empty text contains nothing, so every one of the tests has to answer false for it.
    for (auto test :
         {ScriptTests::containsKana, ScriptTests::containsHangul, ScriptTests::containsLetter,
          ScriptTests::containsCJK, ScriptTests::containsAboveU2E7F}) {
        EXPECT_FALSE(test(u""));
    }
}

TEST(ScriptTests, LetterAndEastAsianScalarsKeepTheirOrder) {
    // The ideographic full stop counts as East Asian here, but the letter filter below would drop
    // such punctuation.
    EXPECT_EQ(ScriptTests::eastAsianScalars(u"a中b。"), u"中。");
    EXPECT_EQ(ScriptTests::letterScalars(u"a1 中-"), u"a中");
    EXPECT_EQ(ScriptTests::letterScalars(u""), u"");
    EXPECT_DOUBLE_EQ(ScriptTests::eastAsianLetterShare(u"ab中文"), 0.5);
    // Without any letters there is nothing to divide by, and the share is defined as 0.
    EXPECT_DOUBLE_EQ(ScriptTests::eastAsianLetterShare(u"12 ?"), 0.0);
}

TEST(ScriptTests, LooksChineseAndLooksEnglish) {
    // Any kana rules Chinese out even beside Han characters, while a single Han character among
    // Latin letters is enough below.
    EXPECT_FALSE(ScriptTests::looksChinese(u"漢字かな"));
    EXPECT_TRUE(ScriptTests::looksChinese(u"abc中"));
    EXPECT_FALSE(ScriptTests::looksChinese(u""));
    EXPECT_FALSE(ScriptTests::looksChinese(u"abc"));

    EXPECT_TRUE(ScriptTests::looksEnglish(u"The meeting starts at nine."));
    // 15 of 20 letters ASCII: 75 %.
    EXPECT_FALSE(ScriptTests::looksEnglish(u"Größe für Bär-Öl abcdefg"));
    EXPECT_FALSE(ScriptTests::looksEnglish(u"123 ?!"));
    // 9 of 10 letters ASCII: exactly 90 %.
    EXPECT_TRUE(ScriptTests::looksEnglish(u"abcdefghi é"));
    // 5 of 7 letters are ASCII, about 71 %, which is below the bound.
    EXPECT_FALSE(ScriptTests::looksEnglish(u"hello 世界"));
}

TEST(ScriptTests, DroppingWhitespaceAndPunctuation) {
    EXPECT_EQ(ScriptTests::droppingWhitespaceAndPunctuation(u" Hello, world!\n「好」。"),
              u"Helloworld好");
}

} // namespace
} // namespace corvela

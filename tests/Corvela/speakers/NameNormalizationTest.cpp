/*
 * Pins the text helpers that names pass through before they are compared: trimming, folding of
 * case, accents and width, splitting into words, and romanization of Han characters. Each helper
 * does one step only, so a caller combines them, as when a folded name is split into words.
 */
#include "speakers/names/NameNormalization.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

// Tabs, ideographic spaces and no-break spaces go from both ends, but a line break counts as
// content and stays.
TEST(NameNormalizationTest, TrimmingKeepsLineBreaks) {
    EXPECT_EQ(trimSpaces(QString::fromUtf8("\t\u3000 Anna\u00A0 ")), QStringLiteral("Anna"));
    EXPECT_EQ(trimSpaces(QStringLiteral("\nAnna\n")), QStringLiteral("\nAnna\n"));
}

TEST(NameNormalizationTest, Folding) {
    EXPECT_EQ(foldName(QString::fromUtf8("ＪＯＳÉ Müller")), QStringLiteral("jose muller"));
    // Folding turns the full-width stop into a plain dot without adding a space; separating "dr"
    // from "li" is left to the word split.
    EXPECT_EQ(foldName(QString::fromUtf8("Ｄｒ．Ｌｉ")), QStringLiteral("dr.li"));
    // Decomposed input folds like composed input; half-width katakana widen.
    EXPECT_EQ(foldName(QString::fromUtf8("Jose\u0301")), QStringLiteral("jose"));
    EXPECT_EQ(foldName(QString::fromUtf8("ｱﾝﾅ")), QString::fromUtf8("アンナ"));
    // The ideographic space is the full-width space; other compatibility forms stay.
    EXPECT_EQ(foldName(QString::fromUtf8("Zhang\u3000San")), QStringLiteral("zhang san"));
    // Full compatibility normalization (NFKC) would turn the superscript into a plain 2, so this
    // case guards against using it for the width folding.
    EXPECT_EQ(foldName(QString::fromUtf8("Li²")), QString::fromUtf8("li²"));
    EXPECT_EQ(foldName(QString::fromUtf8("张三")), QString::fromUtf8("张三"));
}

// A character here is what a reader sees as one, not a code unit.
TEST(NameNormalizationTest, Characters) {
    EXPECT_TRUE(isAsciiCharacter(QStringLiteral("\r\n")));
    EXPECT_TRUE(isAsciiCharacter(QStringLiteral("a")));
    EXPECT_FALSE(isAsciiCharacter(QString::fromUtf8("e\u0301")));
    EXPECT_FALSE(isAsciiCharacter(QString::fromUtf8("😀")));
    // Six UTF-16 units make three characters: the letter with its accent, the emoji's surrogate
    // pair, and the CR LF pair.
    EXPECT_EQ(characters(QString::fromUtf8("e\u0301😀\r\n")).size(), 3);
}

TEST(NameNormalizationTest, WordsAndLetters) {
    struct Case {
        const char* text;
        QStringList words;
        const char* letters;
    };
    // Neither helper folds case, as "Zhang San-Feng" shows. Text made of separators alone gives an
    // empty list, not a list with an empty word.
    for (const auto& [text, words, letters] : {
             Case{"li-na obrien", {"li", "na", "obrien"}, "linaobrien"},
             Case{"张三", {QString::fromUtf8("张三")}, "张三"},
             Case{"a, b (c)", {"a", "b", "c"}, "abc"},
             Case{"Zhang San-Feng", {"Zhang", "San", "Feng"}, "ZhangSanFeng"},
             Case{"Room 5", {"Room", "5"}, "Room5"},
             Case{" .,;-", {}, ""},
             Case{"", {}, ""},
         }) {
        EXPECT_EQ(nameWords(QString::fromUtf8(text)), words) << text;
        EXPECT_EQ(lettersAndDigits(QString::fromUtf8(text)), QString::fromUtf8(letters)) << text;
    }
    EXPECT_EQ(nameWords(foldName(QString::fromUtf8("Ｄｒ．Ｌｉ"))),
              (QStringList{QStringLiteral("dr"), QStringLiteral("li")}));
}

TEST(NameNormalizationTest, Romanization) {
    EXPECT_TRUE(hasNonAsciiLetter(QString::fromUtf8("José")));
    EXPECT_FALSE(hasNonAsciiLetter(QStringLiteral("Room 5")));
    EXPECT_FALSE(hasNonAsciiLetter(QString()));

    EXPECT_EQ(romanizedSyllables(QString::fromUtf8("张三")),
              (QStringList{QStringLiteral("zhang"), QStringLiteral("san")}));
    EXPECT_EQ(
        romanizedSyllables(QString::fromUtf8("王小明")),
        (QStringList{QStringLiteral("wang"), QStringLiteral("xiao"), QStringLiteral("ming")}));
    // A non-ASCII letter does not imply syllables: José has one, but no Han character to romanize.
    // Empty text also gives nullopt, not an empty list.
    EXPECT_EQ(romanizedSyllables(QString::fromUtf8("José")), std::nullopt);
    EXPECT_EQ(romanizedSyllables(QStringLiteral("Anna")), std::nullopt);
    EXPECT_EQ(romanizedSyllables(QString()), std::nullopt);
}

} // namespace
} // namespace corvela

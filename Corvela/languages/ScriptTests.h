#pragma once

#include <QString>
#include <QStringView>

namespace corvela {

// Which writing systems a text holds, scalar by scalar (a combining mark counts by itself).
// The contains tests stop at the first scalar that qualifies and allocate nothing; all range
// bounds are inclusive and the empty text gives false. Pure; any thread.
struct ScriptTests {
    // U+3040–U+30FF, hiragana and katakana.
    [[nodiscard]] static bool containsKana(QStringView text);
    // U+AC00–U+D7AF, Hangul syllables.
    [[nodiscard]] static bool containsHangul(QStringView text);
    // The Unicode property Alphabetic.
    [[nodiscard]] static bool containsLetter(QStringView text);
    // Kana, the unified CJK ideographs U+4E00–U+9FFF, or Hangul syllables.
    [[nodiscard]] static bool containsCJK(QStringView text);
    // Above U+2E7F, from the CJK radicals supplement on (emoji included).
    [[nodiscard]] static bool containsAboveU2E7F(QStringView text);

    // The scalars of the letters class (general categories L and M), in order.
    [[nodiscard]] static QString letterScalars(QStringView text);
    // The scalars at U+2E80 or above, in order.
    [[nodiscard]] static QString eastAsianScalars(QStringView text);
    // The share of the text's letters (letterScalars) that lie at U+2E80 or above; 0 for a
    // text without letters.
    [[nodiscard]] static double eastAsianLetterShare(QStringView text);

    // Walking from the start: a kana ends the walk with false; otherwise true when a unified
    // CJK ideograph was seen.
    [[nodiscard]] static bool looksChinese(QStringView text);
    // No Hangul syllable, kana or ideograph, at least one alphabetic scalar, and at least 90 %
    // of the alphabetic scalars ASCII letters.
    [[nodiscard]] static bool looksEnglish(QStringView text);

    // The text without its white space and punctuation.
    [[nodiscard]] static QString droppingWhitespaceAndPunctuation(QStringView text);
};

} // namespace corvela

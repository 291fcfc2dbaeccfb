/*
 * Answers questions about the scripts of a text by handing small predicates to one walk over its
 * scalars, anyScalar. The yes-or-no tests return true from the visitor as soon as the answer is
 * settled, while the counting and filtering ones return false throughout so that the walk reaches
 * the end. The filters share keeping, which appends each accepted scalar to a new string. Nothing
 * is kept between calls.
 */
#include "languages/ScriptTests.h"

#include <QChar>

#include <unicode/uchar.h>

namespace corvela {
namespace {

// Calls `visit` with each scalar of `text` until it returns true; whether one did. An
// unpaired surrogate is passed as its own code unit.
template <class Visit> bool anyScalar(QStringView text, Visit&& visit) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t scalar = text[i].unicode();
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // goes out by itself. A pair advances i twice, here and in the loop header.
        if (QChar::isHighSurrogate(scalar) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (visit(scalar)) {
            return true;
        }
    }
    return false;
}

bool isKana(char32_t c) {
    // The whole span counts, so the middle dot U+30FB is kana here although it is punctuation.
    return c >= 0x3040 && c <= 0x30FF;
}
bool isIdeograph(char32_t c) {
    // Ideographs of the extension blocks, such as U+3400 or those above U+FFFF, lie outside.
    return c >= 0x4E00 && c <= 0x9FFF;
}
bool isHangulSyllable(char32_t c) {
    return c >= 0xAC00 && c <= 0xD7AF;
}
bool isAlphabetic(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}
bool isLetterClass(char32_t c) {
    return QChar::isLetter(c) || QChar::isMark(c);
}

void appendScalar(QString& out, char32_t c) {
    // An unpaired surrogate needs no pair, so it is written back as the one unit it was.
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(static_cast<char16_t>(c)));
    }
}

QString keeping(QStringView text, auto&& keep) {
    QString out;
    anyScalar(text, [&](char32_t c) {
        if (keep(c)) {
            appendScalar(out, c);
        }
        return false;
    });
    return out;
}

} // namespace

bool ScriptTests::containsKana(QStringView text) {
    return anyScalar(text, isKana);
}

bool ScriptTests::containsHangul(QStringView text) {
    return anyScalar(text, isHangulSyllable);
}

bool ScriptTests::containsLetter(QStringView text) {
    return anyScalar(text, isAlphabetic);
}

bool ScriptTests::containsCJK(QStringView text) {
    return anyScalar(text,
                     [](char32_t c) { return isKana(c) || isIdeograph(c) || isHangulSyllable(c); });
}

bool ScriptTests::containsAboveU2E7F(QStringView text) {
    return anyScalar(text, [](char32_t c) { return c > 0x2E7F; });
}

QString ScriptTests::letterScalars(QStringView text) {
    return keeping(text, isLetterClass);
}

QString ScriptTests::eastAsianScalars(QStringView text) {
    return keeping(text, [](char32_t c) { return c >= 0x2E80; });
}

double ScriptTests::eastAsianLetterShare(QStringView text) {
    qsizetype letters = 0;
    qsizetype eastAsian = 0;
    anyScalar(text, [&](char32_t c) {
        if (isLetterClass(c)) {
            ++letters;
            eastAsian += c >= 0x2E80 ? 1 : 0;
        }
        return false;
    });
    // "日本 ab" has four letters, two of them at U+2E80 or above, which gives 0.5; the space counts
    // on neither side.
    return letters == 0 ? 0.0 : static_cast<double>(eastAsian) / static_cast<double>(letters);
}

bool ScriptTests::looksChinese(QStringView text) {
    bool chinese = false;
    // A kana anywhere overrides ideographs already seen: "漢字です" ends at "で" with false.
    const bool kana = anyScalar(text, [&](char32_t c) {
        if (isKana(c)) {
            return true;
        }
        chinese = chinese || isIdeograph(c);
        return false;
    });
    return !kana && chinese;
}

bool ScriptTests::looksEnglish(QStringView text) {
    qsizetype alphabetic = 0;
    qsizetype ascii = 0;
    const bool foreign = anyScalar(text, [&](char32_t c) {
        if (isHangulSyllable(c) || isKana(c) || isIdeograph(c)) {
            return true;
        }
        if (isAlphabetic(c)) {
            ++alphabetic;
            ascii += c < 0x80 ? 1 : 0;
        }
        return false;
    });
    // Whole numbers keep the 90 % bound exact: 9 of 10 passes (90 >= 90), 8 of 9 fails (80 >= 81).
    // Without the test for alphabetic > 0, digits alone would pass as 0 >= 0.
    return !foreign && alphabetic > 0 && ascii * 10 >= alphabetic * 9;
}

QString ScriptTests::droppingWhitespaceAndPunctuation(QStringView text) {
    return keeping(text, [](char32_t c) { return !QChar::isSpace(c) && !QChar::isPunct(c); });
}

} // namespace corvela

/*
 * Judges a language model's answer by measuring its text, and formats glossary entries for
 * prompts. A caption fix goes through a chain of tests that ends at the first failure: script mix,
 * length, then the share of the original's tokens that survive in order. A translation is compared
 * with its source and then with the script that the catalog gives for the target language.
 */
#include "languages/ModelOutputChecks.h"

#include "languages/Graphemes.h"
#include "languages/LanguageCatalog.h"
#include "languages/ScriptTests.h"

#include <QChar>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvela {
namespace {

// Joins a surrogate pair into one code point, so a character above U+FFFF is classified as a
// whole. Later scalars of the grapheme are ignored, and an empty string gives 0.
char32_t firstScalar(const QString& character) {
    if (character.size() >= 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(character[0], character[1]);
    }
    return character.isEmpty() ? 0 : character[0].unicode();
}

bool isLetterOrNumber(char32_t c) {
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) {
        return true;
    }
    const auto category = QChar::category(c);
    return category == QChar::Number_DecimalDigit || category == QChar::Number_Letter ||
           category == QChar::Number_Other;
}

} // namespace

QStringList ModelOutputChecks::vocabularyPromptLines(const QList<Vocabulary::Entry>& entries) {
    QStringList lines;
    for (const auto& entry : entries) {
        if (entry.suggested) {
            continue;
        }
        // Tested after suggested entries are skipped, so these do not use up the limit.
        if (lines.size() == kMaxPromptLines) {
            break;
        }
        lines.append(entry.aliases.isEmpty()
                         ? entry.term
                         : entry.term + QStringLiteral(" | ") + entry.aliases.join(u", "));
    }
    return lines;
}

QStringList ModelOutputChecks::comparisonTokens(const QString& text) {
    QStringList tokens;
    QString word;
    const auto endWord = [&] {
        if (!word.isEmpty()) {
            tokens.append(word);
            word.clear();
        }
    };
    for (const QString& character : Graphemes::split(text.toLower())) {
        const char32_t scalar = firstScalar(character);
        if (!isLetterOrNumber(scalar)) {
            endWord();
        } else if (scalar < 0x2E80) {
            word += character;
        } else {
            // Ends a pending run first to keep the tokens in text order: "Qt6 中文" gives "qt6",
            // "中", "文".
            endWord();
            tokens.append(character);
        }
    }
    endWord();
    return tokens;
}

qsizetype ModelOutputChecks::commonTokenCount(const QStringList& a, const QStringList& b) {
    if (a.isEmpty() || b.isEmpty()) {
        return 0;
    }
    // Two rows of the usual table are enough: current[j] is the common length of the tokens of a
    // read so far and the first j tokens of b. Index 0 stays 0 in both rows.
    std::vector<qsizetype> previous(b.size() + 1, 0);
    std::vector<qsizetype> current(b.size() + 1, 0);
    for (const QString& token : a) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            current[j] =
                token == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

bool ModelOutputChecks::isPlausibleCaptionFix(const QString& original, const QString& corrected) {
    const QString recognized = original.trimmed();
    const QString correction = corrected.trimmed();
    if (correction.isEmpty() || correction == recognized) {
        return false;
    }
    if (std::abs(ScriptTests::eastAsianLetterShare(recognized) -
                 ScriptTests::eastAsianLetterShare(correction)) >= 0.5) {
        return false;
    }
    // The divisor is at least 1, so an empty original cannot divide by zero. For 10 recognized
    // characters, corrections of 7 to 15 pass, while 6 and 16 hit the excluded bounds.
    const double ratio = static_cast<double>(Graphemes::count(correction)) /
                         static_cast<double>(std::max<qsizetype>(Graphemes::count(recognized), 1));
    if (!(ratio > 0.6 && ratio < 1.6)) {
        return false;
    }
    // An original without letters or digits leaves nothing to compare and would make the divisor
    // below zero. Of 5 original tokens, 3 must survive; tokens added by the correction do not
    // count against it.
    const QStringList before = comparisonTokens(recognized);
    if (before.isEmpty()) {
        return false;
    }
    const QStringList after = comparisonTokens(correction);
    return static_cast<double>(commonTokenCount(before, after)) /
               static_cast<double>(before.size()) >=
           0.6;
}

bool ModelOutputChecks::isUsableTranslation(const QString& output, const QString& source,
                                            const QString& target) {
    const QString translated = output.trimmed();
    if (translated.isEmpty()) {
        return false;
    }
    if (ScriptTests::droppingWhitespaceAndPunctuation(translated) ==
        ScriptTests::droppingWhitespaceAndPunctuation(source)) {
        return false;
    }
    const auto script = LanguageCatalog::script(target);
    if (!script) {
        return true;
    }
    if (*script == u"Hans" || *script == u"Hant" || *script == u"Jpan" || *script == u"Kore") {
        return ScriptTests::containsCJK(translated);
    }
    if (*script == u"Latn") {
        if (target.startsWith(u"en")) {
            return ScriptTests::looksEnglish(translated);
        }
        return ScriptTests::containsLetter(translated) && !ScriptTests::containsCJK(translated);
    }
    return true;
}

} // namespace corvela

/*
 * Replaces near-miss spellings in recognized text with vocabulary terms. apply() keeps the terms
 * that have an ASCII letter and no CJK, cuts the text into tokens once, and slides a window as
 * many tokens wide as the term has words over them. Checks on the first letter and the length come
 * before the costlier edit distance. Tokens taken by one term are closed to later ones, so the
 * order of the terms matters. The text is changed only after every term has been tried, because
 * token positions refer to the original.
 */
#include "recognition/Hotwords.h"

#include "languages/Graphemes.h"

#include <QSet>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace corvela {
namespace {

// Built on the first call and shared afterwards; a function-local static is initialized once even
// when several threads arrive together. The entries are lower case, so callers must lower a word
// before looking it up.
const QSet<QString>& commonWords() {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        const char* list =
            "the and that this with for are was were have has had not but you your they them "
            "their what which who how when where why can could would should will from into "
            "about there here then than also just yeah okay like some any all does did been "
            "being its our out one two very much more most only over under after before "
            "because while those these say says said ask asked yes know think thing things "
            "time times make made take took come came went get got see saw look want need use "
            "used work works good new old right left back first last long little own other "
            "same able call called show give keep let put set run try turn start end part place "
            "case point number group people year month week day days way ways hand life world "
            "home side mark mail main test sent send sure well mean many even still never "
            "always maybe might must shall done down each every both few less least next now "
            "off once open order page plan read real room rule seem seen self sell shot sign "
            "site size sort stay step stop such talk team tell term text till told true type "
            "unit upon user view wait walk wall wide wife wish word yet zero";
        for (const QString& word : QString::fromLatin1(list).split(' ', Qt::SkipEmptyParts)) {
            set.insert(word);
        }
        return set;
    }();
    return words;
}

// The range test must come first, because std::isalnum is only defined for values that fit an
// unsigned char. It also means that a letter outside ASCII ends a word: "café" gives the token
// "caf".
bool isWordChar(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x80 && (std::isalnum(static_cast<unsigned char>(u)) || u == '\'' || u == '-');
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool hasAsciiLetter(const QString& text) {
    return std::ranges::any_of(text, [](QChar c) {
        return c.unicode() < 0x80 && std::isalpha(static_cast<unsigned char>(c.unicode()));
    });
}

} // namespace

std::vector<Hotwords::Token> Hotwords::wordTokens(const QString& text) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && isWordChar(text[i])) {
            ++i;
        }
        tokens.push_back({start, i, text.mid(start, i - start)});
    }
    return tokens;
}

bool Hotwords::hasCJK(const QString& text) {
    return std::ranges::any_of(text.toUcs4(),
                               [](char32_t c) { return c >= 0x3040 && c <= 0x9FFF; });
}

int Hotwords::distance(const std::vector<QString>& a, const std::vector<QString>& b) {
    const size_t m = a.size();
    const size_t n = b.size();
    // With one side empty, the distance is the length of the other.
    if (m == 0 || n == 0) {
        return static_cast<int>(m + n);
    }
    // Two rows are enough, because a cell reads only the row above and the cell to its left. The
    // first row holds the cost of making j characters out of nothing.
    std::vector<int> previous(n + 1);
    std::vector<int> current(n + 1);
    for (size_t j = 0; j <= n; ++j) {
        previous[j] = static_cast<int>(j);
    }
    for (size_t i = 1; i <= m; ++i) {
        current[0] = static_cast<int>(i);
        for (size_t j = 1; j <= n; ++j) {
            current[j] = std::min({current[j - 1] + 1, previous[j] + 1,
                                   previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], previous[j - 1]);
            }
        }
        std::swap(previous, current);
    }
    // The swap after the last round leaves the finished row in previous, not in current.
    return previous[n];
}

QString Hotwords::apply(const QString& text, const QStringList& terms) {
    QStringList latin;
    for (const QString& term : terms) {
        // Tokens are made of ASCII characters only, so a term with CJK in it, even a mixed one,
        // could not be matched as written.
        if (hasAsciiLetter(term) && !hasCJK(term)) {
            latin.append(term);
        }
    }
    if (latin.isEmpty()) {
        return text;
    }
    const std::vector<Token> tokens = wordTokens(text);
    const size_t n = tokens.size();
    if (n == 0) {
        return text;
    }
    std::vector<bool> used(n, false);
    struct Replacement {
        qsizetype start;
        qsizetype end;
        QString term;
    };
    std::vector<Replacement> replacements;

    for (const QString& term : latin) {
        const QStringList words = term.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const size_t k = static_cast<size_t>(words.size());
        // A term with more words than the text has tokens cannot match anywhere.
        if (k == 0 || k > n) {
            continue;
        }
        const QString termLower = term.toLower();
        const std::vector<QString> termChars = Graphemes::split(termLower);
        const int length = static_cast<int>(termChars.size());
        // A term of 4 characters gets a length tolerance of 1 and a distance tolerance of 0, one
        // of 12 characters gets 2 for both. The looser length of short terms lets nothing extra
        // in, as they must also match in all but case below.
        const int lengthTolerance = length < 5 ? 1 : length / 5;
        const int distanceTolerance = length / 5;
        size_t s = 0;
        while (s + k <= n) {
            const bool anyUsed =
                std::any_of(used.begin() + static_cast<long>(s),
                            used.begin() + static_cast<long>(s + k), [](bool u) { return u; });
            if (anyUsed) {
                ++s;
                continue;
            }
            // Every replacement keeps the first letter. The words are ASCII, so the phrase's
            // first character is its first letter: a window that starts with another one is
            // passed over before anything is built for it.
            if (termChars.front().size() != 1 ||
                tokens[s].text.front().toLower() != termChars.front().front()) {
                ++s;
                continue;
            }
            // Nor can it differ in length by more than the tolerance (ASCII again: one
            // character each).
            qsizetype phraseLength = static_cast<qsizetype>(k) - 1;
            // Adds the words to the k - 1 joining spaces already counted: "open ai" gives 1 + 4 +
            // 2 = 7, the length of the phrase built further down.
            for (size_t w = s; w < s + k; ++w) {
                phraseLength += tokens[w].text.size();
            }
            if (std::abs(static_cast<int>(phraseLength) - length) > lengthTolerance) {
                ++s;
                continue;
            }
            const qsizetype start = tokens[s].start;
            const qsizetype end = tokens[s + k - 1].end;
            // The range includes whatever separates the words and is overwritten as a whole, so a
            // window across a line break is passed over; otherwise two lines would be joined.
            if (k > 1) {
                const auto span = text.mid(start, end - start).toUcs4();
                if (std::ranges::any_of(span, isLineBreak)) {
                    ++s;
                    continue;
                }
            }
            QStringList window;
            for (size_t w = s; w < s + k; ++w) {
                window.append(tokens[w].text);
            }
            const QString phrase = window.join(QLatin1Char(' '));
            // Already spelled like the term. The tokens stay unmarked, so a later term may still
            // take them.
            if (phrase == term) {
                ++s;
                continue;
            }
            const QString phraseLower = phrase.toLower();
            const std::vector<QString> phraseChars = Graphemes::split(phraseLower);
            const int lengthGap = std::abs(static_cast<int>(phraseChars.size()) - length);
            const bool firstDiffers = phraseChars.front() != termChars.front();
            const bool sameButCase = phraseLower == termLower;
            bool blocked = false;
            // Compares word by word to keep a common word from turning into a different one. For
            // the term "Will Smith", "well Smith" is blocked although it is only one edit away,
            // while "will smith" is not.
            for (size_t w = 0; w < k; ++w) {
                const QString word = window[static_cast<qsizetype>(w)].toLower();
                if (commonWords().contains(word) &&
                    word != words[static_cast<qsizetype>(w)].toLower()) {
                    blocked = true;
                }
            }
            bool replace = false;
            // The strict case, where only a difference in letter case passes: for the term "GPU",
            // "gpu" is replaced and "gpt" stays.
            if (length < 5 || blocked || commonWords().contains(phraseLower)) {
                replace =
                    lengthGap <= lengthTolerance && !firstDiffers && length >= 3 && sameButCase;
            } else {
                // The tolerant case: "Kubernetes" has 10 characters and so allows 2 edits, and
                // "kubernetis" with 1 is replaced. A pure case difference skips the distance
                // computation.
                replace = lengthGap <= distanceTolerance && !firstDiffers &&
                          (sameButCase || distance(phraseChars, termChars) <= distanceTolerance);
            }
            if (!replace) {
                ++s;
                continue;
            }
            replacements.push_back({start, end, term});
            // Marking the tokens keeps the ranges of different terms from overlapping, which the
            // write-back below relies on.
            std::fill(used.begin() + static_cast<long>(s), used.begin() + static_cast<long>(s + k),
                      true);
            s += k;
        }
    }
    if (replacements.empty()) {
        return text;
    }
    // Working from the end of the text backwards keeps the positions of the replacements still to
    // come valid, since a term may be longer or shorter than the words it replaces.
    std::ranges::sort(replacements,
                      [](const Replacement& x, const Replacement& y) { return x.start > y.start; });
    QString result = text;
    for (const Replacement& r : replacements) {
        result.replace(r.start, r.end - r.start, r.term);
    }
    return result;
}

} // namespace corvela

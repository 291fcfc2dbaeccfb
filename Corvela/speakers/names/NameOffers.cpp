/*
 * Ranks known names against typed text and turns the ranks into a list of offers. Names and typed
 * text are folded first, then compared by whole characters, and nameSuggestions() sorts what
 * nameRank() accepts. canonicalName() uses no rank: it looks for equality after folding. Nothing
 * is kept between calls.
 */
#include "speakers/names/NameOffers.h"

#include "speakers/names/NameNormalization.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace corvela {

namespace {

QString nfc(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

// Prefixes and inclusion by whole characters, so that a letter never matches the start of a
// character it is only part of (a base letter without its spacing vowel sign, an emoji
// without its modifier). Both texts are folded, hence in NFC.
bool beginsWith(const QString& text, const QString& head) {
    const QStringList whole = characters(text);
    const QStringList start = characters(head);
    return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

bool holds(const QString& text, const QString& part) {
    const QStringList whole = characters(text);
    const QStringList piece = characters(part);
    return std::search(whole.begin(), whole.end(), piece.begin(), piece.end()) != whole.end();
}

} // namespace

std::optional<int> NameOffers::nameRank(const QString& name, const QString& typed) {
    const QString q = foldName(trimSpaces(typed));
    const QString cq = lettersAndDigits(q);
    // Typed text of only spaces or punctuation fits no name; without this check the empty text
    // would count as the beginning of each one.
    if (cq.isEmpty()) {
        return std::nullopt;
    }
    const QString fn = foldName(name);
    const QString compact = lettersAndDigits(fn);
    // The compact form ignores separators: "josem" begins "josemuller", although "jose muller"
    // does not begin with it.
    if (beginsWith(fn, q) || beginsWith(compact, cq)) {
        return 0;
    }
    const QStringList words = nameWords(fn);
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Joining the words from i onwards lets the typed text run across a word boundary: "naob"
        // fits "li-na obrien" at "na".
        if (beginsWith(lettersAndDigits(words.mid(i).join(QString())), cq)) {
            return 1;
        }
    }
    const bool asciiTyped = isAllAscii(cq);
    if (asciiTyped) {
        if (const auto syllables = romanizedSyllables(name)) {
            for (qsizetype k = 0; k < syllables->size(); ++k) {
                const QStringList tail = syllables->mid(k);
                QString initials;
                for (const QString& syllable : tail) {
                    initials += characters(syllable).value(0);
                }
                // For "张三", "zhangs" and the initials "zs" match from the first syllable (rank 1),
                // while "san" matches from the second (rank 2).
                if (beginsWith(tail.join(QString()), cq) || beginsWith(initials, cq)) {
                    return k == 0 ? 1 : 2;
                }
            }
        }
    }
    // One or two ASCII characters are too little for a match inside a name, but a single non-ASCII
    // one is enough: "三" finds "张三" with rank 3.
    if (asciiTyped && characters(cq).size() < 3) {
        return std::nullopt;
    }
    return holds(compact, cq) ? std::optional<int>(3) : std::nullopt;
}

QStringList NameOffers::nameSuggestions(const QString& typed, const QStringList& candidates,
                                        int limit) {
    std::vector<std::tuple<int, qsizetype, QString>> ranked;
    for (qsizetype p = 0; p < candidates.size(); ++p) {
        if (const auto rank = nameRank(candidates[p], typed)) {
            ranked.emplace_back(*rank, p, candidates[p]);
        }
    }
    // The position settles equal ranks, so the order is fixed even though std::sort is not stable.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    QStringList offers;
    QStringList seen;
    for (const auto& [rank, position, name] : ranked) {
        if (offers.size() >= limit) {
            break;
        }
        // Duplicates are dropped after sorting, so the best placed one stays, in its own spelling.
        if (!seen.contains(nfc(name))) {
            seen.append(nfc(name));
            offers.append(name);
        }
    }
    return offers;
}

QString NameOffers::canonicalName(const QString& typed, const QStringList& candidates) {
    const QString t = trimSpaces(typed);
    // A form that is already known wins at once, even when other candidates fold to the same text.
    if (t.isEmpty() || std::any_of(candidates.begin(), candidates.end(),
                                   [&](const QString& c) { return nfc(c) == nfc(t); })) {
        return t;
    }
    const QString folded = foldName(t);
    QStringList forms;
    for (const QString& candidate : candidates) {
        if (foldName(candidate) == folded && !forms.contains(nfc(candidate))) {
            forms.append(nfc(candidate));
        }
    }
    // With both "José" and "Jose" known, a typed "JOSE" is ambiguous and stays as typed.
    return forms.size() == 1 ? forms.front() : t;
}

} // namespace corvela

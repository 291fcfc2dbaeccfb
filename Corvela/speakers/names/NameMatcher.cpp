/*
 * Decides whether two written names can mean one person by reducing each to folded words and
 * pairing the words in any order; when that fails, it compares a romanized form of one name with
 * the Latin spelling of the other. Attendee mapping runs this comparison over every pair, settling
 * full matches before partial ones. Choosing a meeting repeats the mapping for each meeting and
 * counts the names that no other meeting explains. No state is kept between calls apart from
 * constant tables.
 */
#include "speakers/names/NameMatcher.h"

#include "speakers/names/NameNormalization.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace corvela {

namespace {

// Compared with words that foldName() and nameWords() have already processed, so entries must be
// lower case and without a full stop: "Dr." arrives as "dr".
const QSet<QString>& speakerTitles() {
    static const QSet<QString> titles{
        QStringLiteral("dr"),   QStringLiteral("mr"),   QStringLiteral("mrs"), QStringLiteral("ms"),
        QStringLiteral("miss"), QStringLiteral("prof"), QStringLiteral("mx")};
    return titles;
}

// Covers ASCII and full-width brackets, and the closing one need not be of the same kind as the
// opening one. A bracket that is never closed stays in the text.
const QRegularExpression& brackets() {
    static const QRegularExpression pattern(
        QStringLiteral("[\\(\\[\uFF08\u3010][^\\)\\]\uFF09\u3011]*[\\)\\]\uFF09\u3011]"));
    return pattern;
}

// A single ASCII letter is only an initial, while a single Chinese character can be a whole
// surname, so it counts as strong.
bool isStrong(const QString& word) {
    const QStringList chars = characters(word);
    return chars.size() > 1 || !isAllAscii(word);
}

bool hasNoAsciiCharacter(const QString& word) {
    const QStringList chars = characters(word);
    return std::none_of(chars.begin(), chars.end(), isAsciiCharacter);
}

qsizetype length(const QString& text) {
    return characters(text).size();
}

// Compares whole characters, not UTF-16 units, so a prefix cannot end inside a composed character.
bool startsWith(const QString& text, const QString& prefix) {
    const QStringList whole = characters(text);
    const QStringList head = characters(prefix);
    return head.size() <= whole.size() && std::equal(head.begin(), head.end(), whole.begin());
}

// The distinct texts of a list, under canonical equivalence, in first order.
QStringList distinct(const QStringList& texts) {
    QStringList seen;
    for (const QString& text : texts) {
        // The NFC form is what gets returned, not the spelling passed in, so attendee names in the
        // results of matchAttendees() are in NFC.
        const QString form = text.normalized(QString::NormalizationForm_C);
        if (!seen.contains(form)) {
            seen.append(form);
        }
    }
    return seen;
}

} // namespace

QStringList NameMatcher::nameTokens(const QString& name) {
    QString text = name;
    text.replace(brackets(), QStringLiteral(" "));

    QStringList pieces;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        pieces.append(trimSpaces(piece));
    }
    // Only exactly two parts are turned round: "Smith, John" becomes "John Smith", while a name
    // with two commas between words keeps its order.
    if (pieces.size() == 2) {
        text = pieces[1] + QLatin1Char(' ') + pieces[0];
    }

    QStringList words;
    for (const QString& word : nameWords(foldName(text))) {
        if (!speakerTitles().contains(word)) {
            words.append(word);
        }
    }
    // "john q smith" loses its "q", but "j smith" keeps the "j", because only one strong word
    // would be left.
    QStringList strong;
    std::copy_if(words.begin(), words.end(), std::back_inserter(strong), isStrong);
    if (strong.size() >= 2) {
        words = strong;
    }
    if (words.size() >= 2 && std::all_of(words.begin(), words.end(), hasNoAsciiCharacter)) {
        words = QStringList{words.join(QString())};
    }
    return words;
}

NameMatcher::NameMatch NameMatcher::tokensMatch(const QStringList& a, const QStringList& b) {
    const QStringList& shorter = a.size() <= b.size() ? a : b;
    const QStringList& longer = a.size() <= b.size() ? b : a;
    QStringList rest = longer;
    // Each word uses up one word of the longer list, so a repeated word needs a repeated partner.
    // {"j", "smith"} against {"john", "smith"}: "j" pairs with "john" as an initial, "smith" is
    // equal, and the result is full.
    for (const QString& word : shorter) {
        if (const auto equal = rest.indexOf(word); equal >= 0) {
            rest.removeAt(equal);
            continue;
        }
        // A lone word must be equal to count; a prefix is too little evidence without a second
        // word to support it.
        if (shorter.size() == 1) {
            return NameMatch::none;
        }
        const auto partner = std::find_if(rest.begin(), rest.end(), [&](const QString& other) {
            // The shorter word must be an initial or have at least three characters: "dan" pairs
            // with "daniel", but "jo" does not pair with "john".
            const auto shared = std::min(length(word), length(other));
            return (shared == 1 || shared >= 3) &&
                   (startsWith(word, other) || startsWith(other, word));
        });
        if (partner == rest.end()) {
            return NameMatch::none;
        }
        rest.erase(partner);
    }
    // Words left over in the longer list do no harm once two have paired. {"anna"} against
    // {"anna", "lee"} is only partial, and {"anna"} against {"anna"} is full.
    if (shorter.size() >= 2 || longer.size() == 1) {
        return NameMatch::full;
    }
    return NameMatch::partial;
}

NameMatcher::NameMatch NameMatcher::matchName(const QString& a, const QString& b) {
    const QStringList ta = nameTokens(a);
    const QStringList tb = nameTokens(b);
    // tokensMatch() relies on this check: with an empty list its loop would find nothing to
    // reject.
    if (ta.isEmpty() || tb.isEmpty()) {
        return NameMatch::none;
    }
    if (const auto match = tokensMatch(ta, tb); match != NameMatch::none) {
        return match;
    }
    // "张三" romanizes to "zhangsan", which equals one ordering of "San Zhang". Joining the
    // syllables makes their spacing irrelevant, and the limit of three words means at most six
    // orderings to try.
    const auto acrossScripts = [](const QString& own, const QStringList& ownTokens,
                                  const QStringList& otherTokens) {
        if (ownTokens.size() != 1 || otherTokens.size() > 3) {
            return false;
        }
        const auto syllables = romanizedSyllables(own);
        if (!syllables || !std::all_of(otherTokens.begin(), otherTokens.end(), isAllAscii)) {
            return false;
        }
        const QString joined = syllables->join(QString());
        for (const QStringList& ordering : permutations(otherTokens)) {
            if (ordering.join(QString()) == joined) {
                return true;
            }
        }
        return false;
    };
    if (acrossScripts(a, ta, tb) || acrossScripts(b, tb, ta)) {
        return NameMatch::full;
    }
    return NameMatch::none;
}

// The number of results grows as the factorial of the word count, so callers should bound the
// list. An empty list gives one empty ordering, and repeated words give repeated orderings.
std::vector<QStringList> NameMatcher::permutations(const QStringList& words) {
    if (words.size() <= 1) {
        return {words};
    }
    std::vector<QStringList> result;
    for (qsizetype i = 0; i < words.size(); ++i) {
        QStringList others = words;
        others.removeAt(i);
        for (QStringList ordering : permutations(others)) {
            ordering.prepend(words[i]);
            result.push_back(std::move(ordering));
        }
    }
    return result;
}

QMap<QString, QString> NameMatcher::matchAttendees(const QStringList& known,
                                                   const QStringList& attendees) {
    QMap<QString, QString> result;
    QStringList taken;
    QStringList rest;
    for (const QString& name : known) {
        QStringList candidates;
        for (const QString& attendee : attendees) {
            if (matchName(name, attendee) == NameMatch::full) {
                candidates.append(attendee);
            }
        }
        // An attendee listed twice still counts as one candidate. If two known names fully match
        // the same attendee, the earlier one gets it and the later one moves on to the second
        // pass.
        const QStringList unique = distinct(candidates);
        if (unique.size() == 1 && !taken.contains(unique.front())) {
            taken.append(unique.front());
            result.insert(name, unique.front());
        } else {
            rest.append(name);
        }
    }
    for (const QString& name : rest) {
        QStringList candidates;
        for (const QString& attendee : attendees) {
            if (!taken.contains(attendee.normalized(QString::NormalizationForm_C)) &&
                matchName(name, attendee) == NameMatch::partial) {
                candidates.append(attendee);
            }
        }
        const QStringList unique = distinct(candidates);
        if (unique.size() != 1) {
            continue;
        }
        const QString& attendee = unique.front();
        // With "Anna" and "Lee" both unmatched and "Anna Lee" the only attendee, each blocks the
        // other and neither is mapped.
        const bool blocked = std::any_of(rest.begin(), rest.end(), [&](const QString& other) {
            return other != name && matchName(other, attendee) != NameMatch::none;
        });
        if (!blocked) {
            result.insert(name, attendee);
        }
    }
    return result;
}

std::optional<NameMatcher::MeetingPick>
NameMatcher::meetingForPeople(const std::vector<CalendarMeeting>& meetings,
                              const QStringList& names) {
    if (meetings.size() < 2 || names.isEmpty()) {
        return std::nullopt;
    }
    std::vector<QStringList> explained;
    for (const auto& meeting : meetings) {
        explained.push_back(matchAttendees(names, meeting.attendees).keys());
    }
    std::vector<std::pair<std::size_t, QStringList>> only;
    for (std::size_t i = 0; i < meetings.size(); ++i) {
        QStringList own;
        // If the meetings explain {Ana, Ben} and {Ben, Cy, Dee}, Ben counts for neither, leaving
        // one name against two, and the second meeting wins.
        for (const QString& name : explained[i]) {
            bool elsewhere = false;
            for (std::size_t j = 0; j < meetings.size(); ++j) {
                elsewhere = elsewhere || (j != i && explained[j].contains(name));
            }
            if (!elsewhere) {
                own.append(name.normalized(QString::NormalizationForm_C));
            }
        }
        // Ascending by scalar values: UTF-16 order differs from it only above U+FFFF.
        std::sort(own.begin(), own.end(),
                  [](const QString& x, const QString& y) { return x.toUcs4() < y.toUcs4(); });
        only.emplace_back(i, own);
    }
    std::stable_sort(only.begin(), only.end(), [](const auto& x, const auto& y) {
        return x.second.size() > y.second.size();
    });
    // The check for two meetings at the top makes the second entry valid. A tie gives no pick,
    // including the case where no meeting has a name of its own.
    if (only[0].second.size() > only[1].second.size()) {
        return MeetingPick{meetings[only[0].first].id, only[0].second};
    }
    return std::nullopt;
}

} // namespace corvela

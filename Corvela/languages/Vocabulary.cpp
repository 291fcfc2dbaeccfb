/*
 * Reads and edits a vocabulary held as plain text, with one entry per line and the suggestions
 * below a "##" heading. The editing operations take the whole text and return a new one; upsert,
 * remove and the two accepting ones split it at the heading into two lists of lines, change those
 * and join them again with compose. Reader and editors find a line's term through splitLine and
 * compare terms in lower case. No state is kept, so each edit has to start from the text the last
 * one returned.
 */
#include "languages/Vocabulary.h"

#include "languages/Graphemes.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

namespace corvela {
namespace {

// Every kind of white space: a line of line-break characters alone (a vertical tab, a form
// feed) is as blank to the reader as it is to the trims that put the text together.
bool isBlank(QChar c) {
    return c.isSpace();
}

bool isTermSeparator(QChar c) {
    return c == u'|' || c == u'｜' || c == u'=';
}

bool isFormSeparator(QChar c) {
    // Commas part the forms but not the term: "a, b | c" has the term "a, b" and the form "c".
    return isTermSeparator(c) || c == u',' || c == u'，' || c == u'、';
}

QStringView trimmedView(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

// One entry line taken apart, as views into it: the term (never empty), the text after the
// term's separator that holds the misheard forms, and the note (empty when missing).
struct LineParts {
    // All three views are valid only while the text they were cut from lives; whoever keeps a part
    // has to copy it.
    QStringView term;
    QStringView forms;
    QStringView note;
};

// Nothing for a blank line, a heading, a comment, a help line or a line without a term. The
// reader and every operation that looks for a line's term go through here, so that they
// agree; it copies nothing, since the editing operations ask it of every line of a file.
std::optional<LineParts> splitLine(QStringView raw) {
    const QStringView line = trimmedView(raw);
    // The help lines of templateText() hold a "|" and a "#" themselves and would be read as
    // entries if they were not skipped by their opening words.
    if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u"一行一个词") ||
        line.startsWith(u"One per line")) {
        return std::nullopt;
    }
    // The note starts at the first "#": neither a term nor a form can hold one, so a "#"
    // that a later " #" follows would otherwise put a "#" into them.
    QStringView body = line;
    QStringView note;
    if (const qsizetype marker = line.indexOf(u'#'); marker >= 0) {
        body = line.first(marker);
        note = trimmedView(line.sliced(marker + 1));
    }
    // Separators before the term are no part of it; the term ends at the next one.
    qsizetype begin = 0;
    while (begin < body.size() && isTermSeparator(body[begin])) {
        ++begin;
    }
    qsizetype end = begin;
    while (end < body.size() && !isTermSeparator(body[end])) {
        ++end;
    }
    // For "Qt = cute, Q T # toolkit" the body is "Qt = cute, Q T ", the term "Qt" and the note
    // "toolkit".
    const QStringView term = trimmedView(body.sliced(begin, end - begin));
    if (term.isEmpty()) {
        return std::nullopt;
    }
    // The forms still begin with the separator that ended the term; parse() drops the empty piece
    // in front of it.
    return LineParts{term, body.sliced(end), note};
}

// Whether `text` in lower case is `lower`, without a copy where `text` is ASCII.
bool lowersTo(QStringView text, const QString& lower) {
    // Text outside ASCII takes the slow path before the sizes are compared, because lower-casing
    // can change the length there.
    for (const QChar c : text) {
        if (c.unicode() >= 128) {
            return text.toString().toLower() == lower;
        }
    }
    if (text.size() != lower.size()) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t folded = c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
        if (folded != lower[i].unicode()) {
            return false;
        }
    }
    return true;
}

bool isSuggestionsHeading(const QString& trimmedLine) {
    // Expects a line already trimmed, since the "##" has to stand at its start. Either the Chinese
    // word or "suggest" in any case will do.
    return trimmedLine.startsWith(u"##") &&
           (trimmedLine.contains(u"建议") || trimmedLine.toLower().contains(u"suggest"));
}

// The term of a line in lower case: that of the entry the line yields alone, if any.
std::optional<QString> termOf(const QString& line) {
    const auto parts = splitLine(line);
    if (!parts) {
        return std::nullopt;
    }
    // Copied out of the view, so the result may outlive `line`.
    return parts->term.toString().toLower();
}

bool hasTerm(const QString& line, const QString& lowerTerm) {
    // A line without an entry gives no term, which equals no string, not even an empty one.
    return termOf(line) == lowerTerm;
}

// Removes blank lines at the end so that a line appended next follows the last text directly.
void dropTrailingEmpty(QStringList& lines) {
    while (!lines.isEmpty() && Vocabulary::trimBlanks(lines.back()).isEmpty()) {
        lines.removeLast();
    }
}

} // namespace

QString Vocabulary::trimBlanks(const QString& text) {
    return trimmedView(text).toString();
}

QString Vocabulary::suggestionsHeading() {
    // Has to satisfy isSuggestionsHeading(), or the text compose() writes would not be split at
    // this line again.
    return QStringLiteral("## 建议（AI 生成，核对后移到上方才会改正误写）/ Suggestions (AI; move a "
                          "line up to apply its corrections)");
}

QString Vocabulary::templateText() {
    // The two help lines have to begin with the words splitLine() skips; a change to one place
    // needs the same change in the other.
    return QStringLiteral(
        "# 词表 / Vocabulary\n"
        "\n"
        "一行一个词：规范写法 | 常见误写1, 误写2  # "
        "备注。识别时优先这些词，误写会被自动改正，笔记也按这个写法。\n"
        "One per line: canonical | misheard forms # note. Recognition prefers these, misheard "
        "forms are corrected, notes spell them this way.\n"
        "\n");
}

QList<Vocabulary::Entry> Vocabulary::parse(const QString& text) {
    QList<Entry> entries;
    QSet<QString> seen;
    bool inSuggestions = false;
    for (const QStringView raw : QStringView(text).tokenize(u'\n')) {
        const QStringView line = trimmedView(raw);
        if (line.startsWith(u"##")) {
            // Each "##" heading decides anew, so one with another name ends the suggestions for
            // the entries after it.
            inSuggestions = isSuggestionsHeading(line.toString());
            continue;
        }
        const auto parts = splitLine(line);
        if (!parts) {
            continue;
        }
        const QString term = parts->term.toString();
        const QString key = term.toLower();
        // The first line of a term wins whole. Forms and notes of later lines are not merged into
        // it, and a suggestion for a term that stands further up yields no entry.
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);

        QStringList aliases;
        const QStringView forms = parts->forms;
        // Runs one step past the end so that the last form is closed as if by a separator. "| a,
        // b" is cut at 0, 3 and 6, which gives an empty piece, "a" and "b".
        for (qsizetype start = 0, i = 0; i <= forms.size(); ++i) {
            if (i < forms.size() && !isFormSeparator(forms[i])) {
                continue;
            }
            if (const QStringView form = trimmedView(forms.sliced(start, i - start));
                !form.isEmpty() && !lowersTo(form, key)) {
                aliases << form.toString();
            }
            start = i + 1;
        }
        std::optional<QString> note;
        if (!parts->note.isEmpty()) {
            note = parts->note.toString();
        }
        entries.append(Entry{term, aliases, note, inSuggestions});
    }
    return entries;
}

QStringList Vocabulary::hotwords(const QList<Entry>& entries) {
    QStringList terms;
    QSet<QString> seen;
    for (const Entry& entry : entries) {
        // Suggested entries count like the others here, and the first spelling of a term is the
        // one kept.
        const QString key = entry.term.toLower();
        if (!seen.contains(key)) {
            seen.insert(key);
            terms << entry.term;
        }
    }
    return terms;
}

bool Vocabulary::isLatinTerm(const QString& text) {
    bool letter = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The curly apostrophe is let through for words like "don’t". Digits, spaces and ASCII
        // signs pass too but do not make a term Latin without a letter: "C++11" is true, "2024"
        // and "café" are false.
        if (u >= 128 && u != u'’') {
            return false;
        }
        letter = letter || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    }
    return letter;
}

void Vocabulary::sortLongestFirst(QStringList& strings) {
    QList<std::pair<qsizetype, QString>> keyed;
    keyed.reserve(strings.size());
    for (const QString& s : strings) {
        // Lengths are counted once per string, not at every comparison of the sort. The stable
        // sort leaves strings of equal length in their given order.
        keyed.append({Graphemes::count(s), s});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (qsizetype i = 0; i < keyed.size(); ++i) {
        strings[i] = keyed[i].second;
    }
}

QString Vocabulary::line(const QString& term, const QStringList& aliases,
                         const std::optional<QString>& note) {
    // Writes "Qt | cute, Q T  # toolkit" from its three parts and checks none of them; canWrite()
    // tells whether the line reads back the same.
    QString out = term;
    if (!aliases.isEmpty()) {
        out += QStringLiteral(" | ") + aliases.join(QStringLiteral(", "));
    }
    if (note && !note->isEmpty()) {
        out += QStringLiteral("  # ") + *note;
    }
    return out;
}

bool Vocabulary::canWrite(const QString& term, const QStringList& aliases,
                          const std::optional<QString>& note) {
    const std::optional<QString> kept = note && !note->isEmpty() ? note : std::nullopt;
    // Tested by writing the line and reading it back. The term "a|b" comes back as "a" with the
    // form "b", the form "x, y" as two forms, and a form equal to the term not at all, so each is
    // refused. An empty note counts as none because parse() reports it so.
    return parse(line(term, aliases, note)) == QList<Entry>{Entry{term, aliases, kept, false}};
}

Vocabulary::Parts Vocabulary::splitSuggestions(const QString& text) {
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isSuggestionsHeading(Vocabulary::trimBlanks(lines[i]))) {
            // The heading goes into neither list, as compose() writes its own.
            return {lines.mid(0, i), lines.mid(i + 1)};
        }
    }
    return {lines, {}};
}

QString Vocabulary::compose(const QStringList& confirmed, const QStringList& suggestions,
                            bool withTemplate) {
    // Trimming both ends lets the fixed line breaks below set the spacing, however many blank
    // lines the edit left.
    QString head = confirmed.join(u'\n').trimmed();
    if (head.isEmpty() && withTemplate) {
        head = templateText().trimmed();
    }
    QStringList kept;
    for (const QString& line : suggestions) {
        // Blank lines, comments and headings among the suggestions are dropped here; a line with
        // an entry stays as it was written.
        if (splitLine(line)) {
            kept << line;
        }
    }
    // Without a single entry left the section goes, heading included.
    if (!kept.isEmpty()) {
        return head + QStringLiteral("\n\n") + suggestionsHeading() + QStringLiteral("\n\n") +
               kept.join(u'\n') + u'\n';
    }
    return head.isEmpty() ? QString() : head + u'\n';
}

QString Vocabulary::upsert(const QString& term, const QStringList& aliases,
                           const std::optional<QString>& note,
                           const std::optional<QString>& oldTerm, const QString& text,
                           bool withTemplate) {
    // Refused input returns the text untouched, before anything is split or rearranged.
    if (!canWrite(term, aliases, note)) {
        return text;
    }
    auto [confirmed, suggestions] = splitSuggestions(text);
    // Under a rename both the old and the new term lead to a line to replace.
    QSet<QString> keys{term.toLower()};
    if (oldTerm) {
        keys.insert(oldTerm->toLower());
    }
    auto isKey = [&](const QString& line) {
        auto lineTerm = termOf(line);
        return lineTerm && keys.contains(*lineTerm);
    };
    const QString newLine = line(term, aliases, note);

    auto replaced = std::find_if(confirmed.begin(), confirmed.end(), isKey);
    if (replaced != confirmed.end()) {
        const qsizetype at = replaced - confirmed.begin();
        // Replaced in place, so the entry keeps its position among the confirmed lines.
        confirmed[at] = newLine;
        const QString newKey = term.toLower();
        bool first = true;
        QStringList deduplicated;
        for (const QString& line : confirmed) {
            // Renaming "Foo" to "Bar" can leave a second "Bar" line further down. No line before
            // `at` has the new term, since the search would have stopped there, so the one kept is
            // the new line.
            if (hasTerm(line, newKey)) {
                if (!first) {
                    continue;
                }
                first = false;
            }
            deduplicated << line;
        }
        confirmed = deduplicated;
    } else {
        dropTrailingEmpty(confirmed);
        if (confirmed.isEmpty() && withTemplate) {
            confirmed = templateText().trimmed().split(u'\n');
            // An empty line between the help text and the first entry.
            confirmed << QString();
        }
        confirmed << newLine;
    }
    // The term is confirmed now, so suggestion lines for it, or for the old term, go.
    suggestions.removeIf(isKey);
    return compose(confirmed, suggestions, withTemplate);
}

QString Vocabulary::addAlias(const QString& alias, const QString& term, const QString& text,
                             bool withTemplate) {
    const QList<Entry> entries = parse(text);
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
        return entry.term.compare(term, Qt::CaseInsensitive) == 0;
    });
    QStringList forms;
    std::optional<QString> note;
    std::optional<QString> oldTerm;
    if (found != entries.end()) {
        // The forms of a mere suggestion are not taken over; only its note is. upsert() then
        // removes the suggestion line, and the term moves up with the new form alone.
        if (!found->suggested) {
            forms = found->aliases;
        }
        note = found->note;
        oldTerm = found->term;
    }
    // A form equal to the term must not be added: parse() would drop it, canWrite() would fail and
    // upsert() would return the text unchanged.
    const bool known = alias.compare(term, Qt::CaseInsensitive) == 0 ||
                       std::any_of(forms.begin(), forms.end(), [&](const QString& form) {
                           return form.compare(alias, Qt::CaseInsensitive) == 0;
                       });
    if (!known) {
        forms << alias;
    }
    return upsert(term, forms, note, oldTerm, text, withTemplate);
}

QString Vocabulary::remove(const QString& term, bool fromSuggestions, const QString& text,
                           bool withTemplate) {
    auto [confirmed, suggestions] = splitSuggestions(text);
    // Each line of the term goes from the chosen part, not just the first; lines of the same term
    // in the other part are not matched.
    const QString key = term.toLower();
    (fromSuggestions ? suggestions : confirmed).removeIf([&](const QString& line) {
        return hasTerm(line, key);
    });
    return compose(confirmed, suggestions, withTemplate);
}

QString Vocabulary::acceptSuggestion(const QString& term, const QString& text) {
    auto [confirmed, suggestions] = splitSuggestions(text);
    const QString key = term.toLower();
    auto found = std::find_if(suggestions.begin(), suggestions.end(),
                              [&](const QString& line) { return hasTerm(line, key); });
    if (found == suggestions.end()) {
        return text;
    }
    // Copied before the erase, which invalidates `found`.
    const QString accepted = Vocabulary::trimBlanks(*found);
    suggestions.erase(found);
    dropTrailingEmpty(confirmed);
    // When the term is confirmed already, its line stays as it is and the suggestion is only
    // removed, with its forms.
    const bool present = std::any_of(confirmed.begin(), confirmed.end(),
                                     [&](const QString& line) { return hasTerm(line, key); });
    if (!present) {
        confirmed << accepted;
    }
    return compose(confirmed, suggestions, true);
}

QString Vocabulary::acceptAllSuggestions(const QString& text) {
    // One pass over the lines, with the outcome of accepting each suggested entry in turn:
    // the first suggestion line of each moves up, in text order.
    QSet<QString> wanted;
    // parse() skips a suggestion whose term is confirmed above it, so such a term is not wanted
    // and its suggestion line stays below.
    for (const Entry& entry : parse(text)) {
        if (entry.suggested) {
            wanted.insert(entry.term.toLower());
        }
    }
    if (wanted.isEmpty()) {
        return text;
    }
    auto [confirmed, suggestions] = splitSuggestions(text);
    dropTrailingEmpty(confirmed);
    QSet<QString> present;
    for (const QString& line : confirmed) {
        if (auto key = termOf(line)) {
            present.insert(*key);
        }
    }
    QStringList left;
    for (const QString& line : suggestions) {
        const auto key = termOf(line);
        // remove() is true just once per term. Of the suggestions "A | x" and "A | y" the first
        // moves up and the second stays among the suggestions.
        if (key && wanted.remove(*key)) {
            if (!present.contains(*key)) {
                confirmed << Vocabulary::trimBlanks(line);
                present.insert(*key);
            }
            continue;
        }
        left << line;
    }
    return compose(confirmed, left, true);
}

QString Vocabulary::replacingSuggestions(const QString& text, const QStringList& lines) {
    QString heading = suggestionsHeading();
    // The search runs over the whole text, not line by line; the shorter headings are tried in
    // turn only while nothing has been found.
    qsizetype at = text.indexOf(heading);
    for (const QString& fallback : {QStringLiteral("## 建议"), QStringLiteral("## Suggestions")}) {
        if (at < 0) {
            at = text.indexOf(fallback);
        }
    }
    // Everything from the heading to the end of the text is cut away, whatever it holds.
    QString head = (at < 0 ? text : text.left(at)).trimmed();
    if (head.isEmpty()) {
        head = templateText().trimmed();
    }
    // An empty list removes the section together with its heading.
    if (lines.isEmpty()) {
        return head + u'\n';
    }
    // The lines go in as given; unlike compose(), this does not leave out those without an entry.
    return head + QStringLiteral("\n\n") + heading + QStringLiteral("\n\n") + lines.join(u'\n') +
           u'\n';
}

} // namespace corvela

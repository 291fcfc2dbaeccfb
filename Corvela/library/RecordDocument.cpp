/*
 * Ties a meeting's notes and answers, written as Markdown, back to the transcript lines they speak
 * of. The constructor cuts the Markdown into sections, parses them into outline groups and
 * questions, and looks for each entry's lines first by the times it cites and, failing that, by
 * shared keywords. The keyword index is built at most once per construction and serves both
 * passes. Two writers turn the parsed outline and questions back into Markdown; a general regex
 * helper stands apart from all this.
 */
#include "library/RecordDocument.h"

#include "languages/TextTrim.h"

#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <set>

namespace corvela {

namespace {

const QString kTimeLink = QStringLiteral("pelnor://t/");
const QString kSourcesMark = QStringLiteral("来源 / Sources:");
// Letters from here on are written without spaces between words for the purpose of keywords(),
// which cuts them into pairs; letters below it form whole words.
constexpr char32_t kFirstCjk = 0x2E80;

QStringList splitLines(const QString& text) {
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        // Text with CRLF line ends would otherwise carry a carriage return into every kept answer
        // line.
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    return lines;
}

// Treats the characters as a set, so any mixture of them goes from both ends. The two bounds guard
// each other: a text made only of such characters gives an empty string.
QString trimmedOf(const QString& text, QStringView characters) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text.at(begin))) {
        ++begin;
    }
    while (end > begin && characters.contains(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// The sort has to come first, because unique drops only neighbouring duplicates.
std::vector<int> sortedUnique(std::vector<int> lines) {
    std::ranges::sort(lines);
    const auto [first, last] = std::ranges::unique(lines);
    lines.erase(first, last);
    return lines;
}

} // namespace

// Every transcript line's keywords as an index from keyword to the lines holding it, so that
// an item is tied by walking the lines of its own few keywords rather than every line.
struct RecordDocument::LineIndex {
    // keywords() returns a set, so a line stands at most once under a word, however often it
    // repeats it. linesMatching relies on this when it counts shared words.
    QHash<QString, std::vector<int>> lines; // ascending
    // Has an entry for every line, also for one without keywords, so it can be indexed by line
    // number.
    std::vector<qsizetype> sizes;           // each line's count of keywords

    explicit LineIndex(const TranscriptRecord& record) {
        sizes.reserve(record.lines.size());
        for (std::size_t i = 0; i < record.lines.size(); ++i) {
            const QSet<QString> words = keywords(record.lines[i].text);
            sizes.push_back(words.size());
            for (const QString& word : words) {
                lines[word].push_back(static_cast<int>(i));
            }
        }
    }
};

// Without Markdown only the record is set and no entries are made. Otherwise the sections are
// parsed in order, the outline first and then the questions.
RecordDocument::RecordDocument(TranscriptRecord value, const QString& markdown)
    : record(std::move(value)) {
    if (markdown.isEmpty()) {
        return;
    }
    const Sections cut = sections(markdown);
    // Built when an item first needs it: notes that cite their moments never do.
    std::optional<LineIndex> index;
    const auto matching = [&](const QString& text) {
        if (!index) {
            index.emplace(record);
        }
        return linesMatching(keywords(text), *index);
    };
    // One counter numbers items, groups and questions, so an id is unique in the whole document. A
    // group takes its id after its items: a first section with two items gives them 1 and 2 and
    // itself 3.
    int nextId = 1;
    for (const Section& section : cut.outline) {
        std::vector<OutlineItem> items;
        for (const QString& raw : section.body) {
            const std::optional<OutlineLine> parsed = outlineLine(raw);
            if (!parsed) {
                continue;
            }
            // The times are read from the raw line, because cleanText has already taken them out
            // of the parsed text.
            OutlineItem item{.id = nextId++,
                             .text = parsed->text,
                             .level = parsed->level,
                             .isHeading = parsed->isHeading,
                             .times = times(raw, record.start),
                             .lines = {}};
            item.lines = linesNear(item.times, record);
            // Cited times win over words; the words are compared only when no line lies near a
            // cited time or none is cited.
            if (item.lines.empty()) {
                item.lines = matching(item.text);
            }
            items.push_back(std::move(item));
        }
        // A heading without lines of its own speaks of what its items speak of.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i].isHeading || !items[i].lines.empty()) {
                continue;
            }
            std::vector<int> lines;
            // Runs after all items of the section are tied, so their lines are complete. It stops
            // at the next heading; a heading directly followed by another one stays without lines.
            for (std::size_t j = i + 1; j < items.size() && !items[j].isHeading; ++j) {
                lines.insert(lines.end(), items[j].lines.begin(), items[j].lines.end());
            }
            // Several items can speak of the same line, so the gathered list may hold repeats and
            // be out of order.
            items[i].lines = sortedUnique(std::move(lines));
        }
        // A section whose lines all failed to parse makes no group and uses up no id.
        if (!items.empty()) {
            outline.push_back(
                {.id = nextId++, .title = cleanText(section.title), .items = std::move(items)});
        }
    }
    for (const Section& section : cut.questions) {
        AnswerParts parts = answerParts(section.body, record.start);
        std::vector<int> lines;
        if (parts.askedAt) {
            lines = linesNear({*parts.askedAt}, record);
        }
        // Falls back on the words of the question alone; the answer's words play no part in the
        // tie.
        if (lines.empty()) {
            lines = matching(section.title);
        }
        questions.push_back({.id = nextId++,
                             .question = cleanText(section.title),
                             .answer = std::move(parts.answer),
                             .askedAt = parts.askedAt,
                             .sources = std::move(parts.sources),
                             .lines = std::move(lines)});
    }
}

// Walks the lines as a state machine in which a "## " heading ends the open section and picks the
// next state. Lines before the first such heading and those under a transcript heading are
// dropped. Other sections go to the outline, except that a Q&A section is split into one entry per
// "### " heading.
RecordDocument::Sections RecordDocument::sections(const QString& markdown) {
    enum class State { before, notes, questions, skipped };
    Sections result;
    State state = State::before;
    std::optional<Section> notes;
    std::optional<Section> question;
    // A moved-from optional still holds a value, so each one is reset; without that the next call
    // would add an emptied section again.
    const auto close = [&] {
        if (notes) {
            result.outline.push_back(std::move(*notes));
            notes.reset();
        }
        if (question) {
            result.questions.push_back(std::move(*question));
            question.reset();
        }
    };
    for (const QString& line : splitLines(markdown)) {
        if (line.startsWith(QStringLiteral("## "))) {
            close();
            const QString heading = trimBlanks(line.mid(3));
            // The Q&A test comes first, so a heading that names both questions and a transcript
            // opens a Q&A section.
            if (heading.contains(QStringLiteral("问答")) ||
                heading.contains(QStringLiteral("Q&A"), Qt::CaseInsensitive)) {
                state = State::questions;
            } else if (heading.contains(QStringLiteral("转写")) ||
                       heading.contains(QStringLiteral("Transcript"), Qt::CaseInsensitive)) {
                state = State::skipped;
            } else {
                state = State::notes;
                notes = Section{.title = heading, .body = {}};
            }
            continue;
        }
        switch (state) {
        case State::questions:
            if (line.startsWith(QStringLiteral("### "))) {
                // No reset is needed here, as the next statement puts a new question in its place.
                if (question) {
                    result.questions.push_back(std::move(*question));
                }
                question = Section{.title = trimBlanks(line.mid(4)), .body = {}};
            } else if (question) {
                // Lines between the Q&A heading and its first "### " belong to no question and are
                // dropped.
                question->body.push_back(line);
            }
            break;
        case State::notes:
            // The notes section has a value in this state: the branch that enters the state also
            // fills it, and close() is called only when a new state follows or the text ends.
            notes->body.push_back(line);
            break;
        case State::before:
        case State::skipped:
            break;
        }
    }
    // The last section has no heading after it to close it.
    close();
    return result;
}

// Turns one line into a heading or an item, or into nothing when it is blank, a quotation, an HTML
// comment, a wholly italic line or a heading of another level. The order of the tests matters:
// "### " must be tried before the bare "#", and the bold line before the italic one.
std::optional<RecordDocument::OutlineLine> RecordDocument::outlineLine(const QString& line) {
    static const QRegularExpression boldLine(QStringLiteral("^\\*\\*[^*]+\\*\\*[:：]?$"));
    static const QRegularExpression bullet(QStringLiteral("^([-*+]|\\d+[.)])\\s+"));
    const QString t = trimBlanks(line);
    if (t.isEmpty() || t.startsWith(u'>') || t.startsWith(QStringLiteral("<!--"))) {
        return std::nullopt;
    }
    OutlineLine parsed;
    QString text;
    if (t.startsWith(QStringLiteral("### "))) {
        text = t.mid(4);
        parsed.isHeading = true;
    } else if (t.startsWith(u'#')) {
        return std::nullopt;
    } else if (boldLine.match(t).hasMatch()) {
        text = t;
        parsed.isHeading = true;
    } else if (t.startsWith(u'*') && t.endsWith(u'*') && !t.startsWith(QStringLiteral("**"))) {
        return std::nullopt;
    } else {
        // Counted on the untrimmed line, since the trimmed one has lost its indent. Only a line
        // with a list marker uses it: "  - Ship it" becomes "Ship it" at level 1, "- Ship it" the
        // same text at level 0.
        qsizetype indent = 0;
        while (indent < line.size() && (line.at(indent) == u' ' || line.at(indent) == u'\t')) {
            ++indent;
        }
        text = t;
        const QRegularExpressionMatch marker = bullet.match(t);
        if (marker.hasMatch()) {
            text = t.mid(marker.capturedLength());
            parsed.level = indent >= 2 ? 1 : 0;
        }
    }
    parsed.text = cleanText(text);
    // A line that held nothing but a time, such as "(00:12:30)", is empty once cleaned.
    if (parsed.text.isEmpty()) {
        return std::nullopt;
    }
    return parsed;
}

QString RecordDocument::cleanText(const QString& text) {
    static const QRegularExpression timeLink(
        QStringLiteral("\\[([^\\]]*)\\]\\(pelnor://t/\\d+\\)"));
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const QRegularExpression timeList(
        QStringLiteral("\\s*[(（]\\d\\d:\\d\\d:\\d\\d(?:[,，、]\\s*\\d\\d:\\d\\d:\\d\\d)*[)）]"));
    static const QRegularExpression clock(QStringLiteral("\\s*\\b\\d\\d:\\d\\d:\\d\\d\\b"));
    static const QRegularExpression range(QStringLiteral("\\s*\\b\\d\\d:\\d\\d–\\d\\d:\\d\\d\\b"));
    static const QRegularExpression marks(QStringLiteral("(\\*\\*|__|`)"));
    static const QRegularExpression spaces(QStringLiteral("\\s{2,}"));
    QString result = text;
    // Links are unwrapped first, so that a time used as a link's label is then seen by the time
    // patterns below.
    result.replace(timeLink, QStringLiteral("\\1"));
    result.replace(link, QStringLiteral("\\1"));
    // Bracketed times go before bare ones; the other way round, empty brackets would be left in
    // the text.
    result.remove(timeList);
    result.remove(clock);
    result.remove(range);
    result.remove(marks);
    result.replace(spaces, QStringLiteral(" "));
    // Taking out times can leave their dash behind: "09:15:00–09:40:00 Budget" is down to "–
    // Budget" here and loses the dash now.
    return trimmedOf(trimBlanks(result), u"–- ");
}

// Collects linked moments first and bare clock times after them, each kind in the order of the
// text. A link carries seconds since the epoch; a clock time is taken as local time on the day the
// meeting started.
std::vector<QDateTime> RecordDocument::times(const QString& text, const QDateTime& start) {
    static const QRegularExpression linkMoment(QStringLiteral("pelnor://t/(\\d+)"));
    static const QRegularExpression wholeLink(QStringLiteral("\\[[^\\]]*\\]\\(pelnor://t/\\d+\\)"));
    static const QRegularExpression clock(QStringLiteral("\\b(\\d\\d):(\\d\\d):(\\d\\d)\\b"));
    std::vector<QDateTime> moments;
    for (const QRegularExpressionMatch& match : linkMoment.globalMatch(text)) {
        bool ok = false;
        const double seconds = match.captured(1).toDouble(&ok);
        // The bound keeps the product with 1000 below 1e15, which a double holds exactly and a
        // qint64 has room for.
        if (ok && seconds < 1e12) {
            moments.push_back(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000)));
        }
    }
    QString rest = text;
    // A link's label is often a clock time itself and would otherwise be counted as a second
    // moment.
    rest.remove(wholeLink);
    const QDateTime dayStart(start.toLocalTime().date(), QTime(0, 0));
    for (const QRegularExpressionMatch& match : clock.globalMatch(rest)) {
        const int hours = match.captured(1).toInt();
        const int minutes = match.captured(2).toInt();
        const int seconds = match.captured(3).toInt();
        // Two digits can still spell an impossible time, so "24:00:00" and "10:75:00" are passed
        // over. 14:05:30 passes and lies 50400 + 300 + 30 = 50730 seconds after midnight.
        if (hours <= 23 && minutes <= 59 && seconds <= 59) {
            moments.push_back(dayStart.addSecs(hours * 3600 + minutes * 60 + seconds));
        }
    }
    return moments;
}

// Takes, for each moment, every line at most `window` seconds away, or, when there is none, the
// single nearest line if it is at most `reach` away. With a window of 10 and a reach of 60, a
// moment at 125 s finds neither of the lines at 100 s and 140 s in the window and takes the one at
// 140 s.
std::vector<int> RecordDocument::linesNear(const std::vector<QDateTime>& moments,
                                           const TranscriptRecord& record, double window,
                                           double reach) {
    // Past this check there is at least one line, so `nearest` is a real index whenever it is
    // added below.
    if (record.lines.empty() || moments.empty() || !record.isTimed()) {
        return {};
    }
    std::vector<int> found;
    for (const QDateTime& moment : moments) {
        const double since = static_cast<double>(record.start.msecsTo(moment)) / 1000.0;
        bool candidates = false;
        int nearest = -1;
        double nearestDistance = 0;
        for (std::size_t i = 0; i < record.lines.size(); ++i) {
            const double distance = std::abs(record.lines[i].t - since);
            if (distance <= window) {
                found.push_back(static_cast<int>(i));
                candidates = true;
            }
            // The strict comparison lets the earlier of two equally distant lines win.
            if (nearest < 0 || distance < nearestDistance) {
                nearest = static_cast<int>(i);
                nearestDistance = distance;
            }
        }
        if (!candidates && nearestDistance <= reach) {
            found.push_back(nearest);
        }
    }
    return sortedUnique(std::move(found));
}

// Builds an index for this one call; the constructor shares one among its entries instead.
std::vector<int> RecordDocument::linesMatching(const QString& text,
                                               const TranscriptRecord& record) {
    return linesMatching(keywords(text), LineIndex(record));
}

// Ranks the lines by the share of keywords they have in common with the text and returns the best
// one, or the best two when they are close, in ascending order. At least two words must be shared,
// so a text with fewer keywords matches nothing.
std::vector<int> RecordDocument::linesMatching(const QSet<QString>& keywords,
                                               const LineIndex& index) {
    if (keywords.size() < 2) {
        return {};
    }
    std::vector<int> shared(index.sizes.size(), 0);
    for (const QString& word : keywords) {
        const auto found = index.lines.constFind(word);
        if (found == index.lines.cend()) {
            continue;
        }
        for (const int line : *found) {
            ++shared[static_cast<std::size_t>(line)];
        }
    }
    struct Candidate {
        int line;
        double score;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < shared.size(); ++i) {
        if (shared[i] < 2) {
            continue;
        }
        // The smaller of the two keyword counts is the divisor, with the line's count raised to at
        // least 3 so that a very short line does not score full marks too easily. For a text of 8
        // keywords, a line of 2 that shares both scores 2/3; a line of 10 that shares 2 scores 2/8
        // and falls short of 0.3, while 3/8 passes.
        const double score =
            static_cast<double>(shared[i]) /
            static_cast<double>(std::min(std::max(index.sizes[i], qsizetype(3)), keywords.size()));
        if (score >= 0.3) {
            candidates.push_back({static_cast<int>(i), score});
        }
    }
    if (candidates.empty()) {
        return {};
    }
    // Being stable, the sort keeps the earlier line in front when scores are equal.
    std::ranges::stable_sort(
        candidates, [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::vector<int> lines{candidates[0].line};
    // With a best score of 0.75 the limit is 0.6: a runner-up at 0.65 is kept, one at 0.5 is not.
    if (candidates.size() > 1 && candidates[1].score >= 0.8 * candidates[0].score) {
        lines.push_back(candidates[1].line);
    }
    return sortedUnique(std::move(lines));
}

// Gathers the lower-cased words that two texts are compared by. Words of letters and digits count
// from three characters on unless they are stop words, so "Q3" is dropped. A CJK run gives its
// overlapping pairs, as it has no spaces to cut at: "预算会议" gives "预算", "算会" and "会议", and a run of
// one character gives that character.
QSet<QString> RecordDocument::keywords(const QString& text) {
    // Walks code points; a combining mark belongs to the character before it, so each
    // character is what a reader sees as one.
    const QString lower = text.toLower();
    const qsizetype size = lower.size();
    QSet<QString> found;
    enum class In { none, word, run } in = In::none;
    qsizetype wordStart = 0;
    int wordLength = 0;
    std::vector<qsizetype> runStarts; // where each character of the CJK run begins
    qsizetype runEnd = 0;
    // Does nothing unless a word is open, so callers need not check. It leaves the state as it is;
    // the caller sets the next one.
    const auto endWord = [&](qsizetype end) {
        if (in == In::word && wordLength > 2) {
            const QString word = lower.mid(wordStart, end - wordStart);
            if (!stopWords().contains(word)) {
                found.insert(word);
            }
        }
    };
    const auto endRun = [&] {
        if (in != In::run) {
            return;
        }
        if (runStarts.size() == 1) {
            found.insert(lower.mid(runStarts[0], runEnd - runStarts[0]));
        }
        for (std::size_t i = 0; i + 1 < runStarts.size(); ++i) {
            // A pair ends where the character after it begins, which takes in the marks on its
            // second character; the last pair ends at the end of the run.
            const qsizetype end = i + 2 < runStarts.size() ? runStarts[i + 2] : runEnd;
            found.insert(lower.mid(runStarts[i], end - runStarts[i]));
        }
    };
    for (qsizetype i = 0; i < size;) {
        const QChar unit = lower.at(i);
        // An unpaired surrogate is taken as a single unit and, being no letter, separates words.
        const bool pair =
            unit.isHighSurrogate() && i + 1 < size && lower.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(unit, lower.at(i + 1)) : unit.unicode();
        const qsizetype next = i + (pair ? 2 : 1);
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing) {
            // Only a run needs its end moved. A word is cut up to the character that ends it, so
            // its marks are included anyway, and they do not add to its length.
            if (in == In::run) {
                runEnd = next;
            }
        } else if (QChar::isLetterOrNumber(c) && c < kFirstCjk) {
            // A change of script ends the open piece without any space: "plan预算" gives "plan" and
            // "预算".
            endRun();
            if (in != In::word) {
                in = In::word;
                wordStart = i;
                wordLength = 0;
            }
            ++wordLength;
        } else if (QChar::isLetterOrNumber(c)) {
            endWord(i);
            if (in != In::run) {
                in = In::run;
                runStarts.clear();
            }
            runStarts.push_back(i);
            runEnd = next;
        } else {
            endWord(i);
            endRun();
            in = In::none;
        }
        i = next;
    }
    // Text that ends within a word or a run has no separator to close it; at most one of the two
    // calls has anything to add.
    endWord(size);
    endRun();
    return found;
}

// Entries must be in lower case and have at least three letters: keywords() looks up lower-cased
// words and has already dropped shorter ones.
const QSet<QString>& RecordDocument::stopWords() {
    static const QSet<QString> words{
        QStringLiteral("the"),     QStringLiteral("and"),     QStringLiteral("that"),
        QStringLiteral("this"),    QStringLiteral("with"),    QStringLiteral("for"),
        QStringLiteral("are"),     QStringLiteral("was"),     QStringLiteral("were"),
        QStringLiteral("have"),    QStringLiteral("has"),     QStringLiteral("had"),
        QStringLiteral("not"),     QStringLiteral("but"),     QStringLiteral("you"),
        QStringLiteral("your"),    QStringLiteral("they"),    QStringLiteral("them"),
        QStringLiteral("their"),   QStringLiteral("what"),    QStringLiteral("which"),
        QStringLiteral("who"),     QStringLiteral("how"),     QStringLiteral("when"),
        QStringLiteral("where"),   QStringLiteral("why"),     QStringLiteral("can"),
        QStringLiteral("could"),   QStringLiteral("would"),   QStringLiteral("should"),
        QStringLiteral("will"),    QStringLiteral("from"),    QStringLiteral("into"),
        QStringLiteral("about"),   QStringLiteral("there"),   QStringLiteral("here"),
        QStringLiteral("then"),    QStringLiteral("than"),    QStringLiteral("also"),
        QStringLiteral("just"),    QStringLiteral("yeah"),    QStringLiteral("okay"),
        QStringLiteral("like"),    QStringLiteral("some"),    QStringLiteral("any"),
        QStringLiteral("all"),     QStringLiteral("does"),    QStringLiteral("did"),
        QStringLiteral("been"),    QStringLiteral("being"),   QStringLiteral("its"),
        QStringLiteral("our"),     QStringLiteral("out"),     QStringLiteral("one"),
        QStringLiteral("two"),     QStringLiteral("very"),    QStringLiteral("much"),
        QStringLiteral("more"),    QStringLiteral("most"),    QStringLiteral("only"),
        QStringLiteral("over"),    QStringLiteral("under"),   QStringLiteral("after"),
        QStringLiteral("before"),  QStringLiteral("because"), QStringLiteral("while"),
        QStringLiteral("whether"), QStringLiteral("those"),   QStringLiteral("these"),
        QStringLiteral("says"),    QStringLiteral("said"),    QStringLiteral("say"),
        QStringLiteral("ask"),     QStringLiteral("asked"),   QStringLiteral("yes"),
    };
    return words;
}

// Splits a question's body into the answer and its footer. A footer is a line between asterisks
// that holds a time link or the sources mark; other italic lines stay in the answer.
RecordDocument::AnswerParts RecordDocument::answerParts(const QStringList& body,
                                                        const QDateTime& start) {
    AnswerParts parts;
    QStringList kept;
    for (const QString& line : body) {
        const QString t = trimBlanks(line);
        const bool footer = t.startsWith(u'*') && t.endsWith(u'*') &&
                            (t.contains(kTimeLink) || t.contains(kSourcesMark));
        if (!footer) {
            kept.push_back(line);
            continue;
        }
        const std::vector<QDateTime> moments = times(t, start);
        // A linked moment comes before bare clock times in the list, so the link decides when both
        // are present.
        parts.askedAt = moments.empty() ? std::nullopt : std::optional(moments.front());
        const qsizetype mark = t.indexOf(kSourcesMark);
        if (mark >= 0) {
            // Cuts the blank after the mark and the asterisk that closes the footer, which would
            // otherwise end up in the last source.
            parts.sources = sources(trimmedOf(t.mid(mark + kSourcesMark.size()), u"* "));
        }
    }
    parts.answer = kept.join(u'\n').trimmed();
    return parts;
}

// Reads entries parted by " · ". "[2] Apollo/docs/plan.md › Scope" gives index 2, project
// "Apollo", file "docs/plan.md" and heading "Scope". Entries of another shape are skipped and the
// rest are still read.
std::vector<RecordDocument::SourceRef> RecordDocument::sources(const QString& text) {
    static const QRegularExpression numbered(QStringLiteral("^\\[(\\d+)\\]\\s*(.+)$"));
    std::vector<SourceRef> found;
    for (const QString& raw : text.split(QStringLiteral(" · "))) {
        const QRegularExpressionMatch match = numbered.match(trimBlanks(raw));
        bool ok = false;
        // `ok` stays false without a match, and toInt leaves it false for a number too large for
        // an int, so one test covers both.
        const int index = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
        if (!ok) {
            continue;
        }
        const QString rest = match.captured(2);
        // The meeting itself as a source has no path; empty fields beside the index mark it.
        if (rest.startsWith(QStringLiteral("本次会议"))) {
            found.push_back({.index = index, .project = {}, .file = {}, .heading = {}});
            continue;
        }
        const qsizetype arrow = rest.indexOf(QStringLiteral(" › "));
        const QString path = arrow < 0 ? rest : rest.left(arrow);
        const QString heading = arrow < 0 ? QString() : rest.mid(arrow + 3);
        // Only the first slash parts project and file, so subfolders stay in the file's path.
        const qsizetype slash = path.indexOf(u'/');
        if (slash < 0) {
            continue;
        }
        found.push_back({.index = index,
                         .project = path.left(slash),
                         .file = path.mid(slash + 1),
                         .heading = heading});
    }
    return found;
}

// Writes two blanks of indent per level, which outlineLine reads back as the same level. Lines
// that had no list marker come out as list items too, and an empty outline gives a single newline.
QString RecordDocument::outlineMarkdown() const {
    QString text;
    for (const OutlineGroup& group : outline) {
        text += QStringLiteral("## ") + group.title + QStringLiteral("\n\n");
        for (const OutlineItem& item : group.items) {
            if (item.isHeading) {
                text += QStringLiteral("\n### ") + item.text + QStringLiteral("\n\n");
            } else {
                text += QString(2 * item.level, u' ') + QStringLiteral("- ") + item.text + u'\n';
            }
        }
        text += u'\n';
    }
    // A "### " heading brings its own newline in front, which makes three in a row after a title
    // or another heading; they shrink to one blank line.
    text.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    return text.trimmed() + u'\n';
}

QString RecordDocument::questionsMarkdown() const {
    QStringList blocks;
    for (const QaEntry& entry : questions) {
        blocks.push_back(QStringLiteral("### ") + entry.question + QStringLiteral("\n\n") +
                         entry.answer.trimmed() + u'\n');
    }
    // Each block already ends in a newline, so the joining one makes a blank line between entries.
    return blocks.join(u'\n');
}

// Returns one row per match with the whole match first and then every group of the pattern, so all
// rows are equally long. "(a)|(b)" on "ab" gives "a", "a", "" and then "b", "", "b". An invalid
// pattern gives no rows, the same as a pattern that matches nothing.
std::vector<QStringList> regexMatches(const QString& pattern, const QString& text) {
    const QRegularExpression expression(pattern);
    if (!expression.isValid()) {
        return {};
    }
    std::vector<QStringList> matches;
    for (const QRegularExpressionMatch& match : expression.globalMatch(text)) {
        QStringList groups;
        for (int i = 0; i <= match.lastCapturedIndex(); ++i) {
            groups.push_back(match.captured(i));
        }
        // Groups after the last one that took part are still groups of the pattern.
        for (int i = match.lastCapturedIndex() + 1; i <= expression.captureCount(); ++i) {
            groups.push_back(QString());
        }
        matches.push_back(groups);
    }
    return matches;
}

} // namespace corvela

/*
 * Replaces words and speaker names by searching the original text and putting the replacements
 * into a separate result, so inserted text is not searched again. replacingWord() is the common
 * core: it picks whole-word or exact matching, replaceWord() runs it over a record's lines, and
 * replacingWordOutsideLinks() over the pieces between link targets. countLinesMatching() holds its
 * own copy of the matching rule, so a change to the Latin pattern has to be made in both places.
 * replacingSpeakerName() builds a separate pattern.
 */
#include "records/RecordWords.h"

#include "languages/Vocabulary.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace corvela {

namespace {

bool isAsciiWordCharacter(QChar c) {
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

QString replacingLatin(const QString& wrong, const QString& right, const QString& text) {
    const QRegularExpression pattern(QStringLiteral("(?<![A-Za-z0-9])") +
                                         QRegularExpression::escape(wrong) +
                                         QStringLiteral("(?![A-Za-z0-9])"),
                                     QRegularExpression::CaseInsensitiveOption);
    if (!pattern.isValid()) {
        return text;
    }
    std::vector<QRegularExpressionMatch> matches;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        matches.push_back(it.next());
    }
    QString result = text;
    // From the last to the first, so that earlier positions stay valid.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        const qsizetype at = match->capturedStart();
        // Both `text` and `at` belong to the original, so replacements already made further right
        // do not disturb this test. With "data" → "data set", the text "data and data set" matches
        // at 0 and 9; the match at 9 is skipped and the result is "data set and data set".
        if (QStringView(text).mid(at).startsWith(right)) {
            continue;
        }
        result.replace(at, match->capturedLength(), right);
    }
    return result;
}

QString replacingPlain(const QString& wrong, const QString& right, const QString& text) {
    QString result;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(wrong, from);
        if (at < 0) {
            break;
        }
        // `from` is the first position of `text` not yet copied. For 会 → 会议, the text "会和会议" has
        // matches at 0 and 2: the first becomes 会议 and moves `from` to 1, the second already reads
        // right and moves it to 4.
        result += QStringView(text).mid(from, at - from);
        if (QStringView(text).mid(at).startsWith(right)) {
            result += right;
            from = at + right.size();
        } else {
            result += right;
            from = at + wrong.size();
        }
    }
    result += QStringView(text).mid(from);
    return result;
}

} // namespace

QString RecordWords::replacingWord(const QString& wrong, const QString& right,
                                   const QString& text) {
    // An empty `wrong` would be found at each position and never move the plain search forward.
    if (wrong.isEmpty() || wrong == right) {
        return text;
    }
    return Vocabulary::isLatinTerm(wrong) ? replacingLatin(wrong, right, text)
                                          : replacingPlain(wrong, right, text);
}

QString RecordWords::replacingWordOutsideLinks(const QString& wrong, const QString& right,
                                               const QString& text) {
    static const QRegularExpression target(QStringLiteral("\\]\\([^)\\n]*\\)"));
    QString result;
    qsizetype from = 0;
    for (auto it = target.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The text is cut before "]" and after ")", which are no word characters, so the cuts do
        // not change which Latin terms stand alone. A link's visible text lies in a piece and is
        // replaced.
        result += replacingWord(wrong, right, text.mid(from, match.capturedStart() - from));
        result += match.captured();
        from = match.capturedEnd();
    }
    return result + replacingWord(wrong, right, text.mid(from));
}

int RecordWords::countLinesMatching(const TranscriptRecord& record, const QString& wrong) {
    if (wrong.isEmpty()) {
        return 0;
    }
    // Both are declared ahead of the branch because the lambda captures `pattern` by reference and
    // is called after the branch has ended.
    std::function<bool(const QString&)> holds;
    QRegularExpression pattern;
    if (Vocabulary::isLatinTerm(wrong)) {
        pattern = QRegularExpression(QStringLiteral("(?<![A-Za-z0-9])") +
                                         QRegularExpression::escape(wrong) +
                                         QStringLiteral("(?![A-Za-z0-9])"),
                                     QRegularExpression::CaseInsensitiveOption);
        if (!pattern.isValid()) {
            return 0;
        }
        pattern.optimize();
        // The plain search first: most lines do not hold the letters at all.
        holds = [&](const QString& text) {
            return text.contains(wrong, Qt::CaseInsensitive) && pattern.match(text).hasMatch();
        };
    } else {
        holds = [&](const QString& text) { return text.contains(wrong); };
    }
    return static_cast<int>(
        std::ranges::count_if(record.lines, [&](const TranscriptRecord::Line& line) {
            return holds(line.text) || (line.translation && holds(*line.translation));
        }));
}

int RecordWords::replaceWord(TranscriptRecord& record, const QString& wrong, const QString& right) {
    int changed = 0;
    for (TranscriptRecord::Line& line : record.lines) {
        bool lineChanged = false;
        // Comparing old and new text decides the count, so for "data" → "data set" a line that
        // holds just "data set" is counted by countLinesMatching() but not here.
        if (QString text = replacingWord(wrong, right, line.text); text != line.text) {
            line.text = std::move(text);
            lineChanged = true;
        }
        if (line.translation) {
            if (QString translation = replacingWord(wrong, right, *line.translation);
                translation != *line.translation) {
                line.translation = std::move(translation);
                lineChanged = true;
            }
        }
        changed += lineChanged ? 1 : 0;
    }
    return changed;
}

QString RecordWords::replacingSpeakerName(const QString& oldName, const QString& newName,
                                          const QString& text, const QStringList& otherSpeakers) {
    if (oldName.size() <= 1 || oldName == newName) {
        return text;
    }
    // Where the other speakers whose names hold the old one are named.
    std::vector<std::pair<qsizetype, qsizetype>> others;
    for (const QString& other : otherSpeakers) {
        if (other == oldName || !other.contains(oldName)) {
            continue;
        }
        // Going on from at + 1 finds overlapping mentions too. `other` contains oldName and so is
        // not empty, which lets the search end.
        for (qsizetype at = text.indexOf(other); at >= 0; at = text.indexOf(other, at + 1)) {
            others.emplace_back(at, at + other.size());
        }
    }
    const auto inOther = [&](qsizetype start, qsizetype end) {
        return std::ranges::any_of(
            others, [&](const auto& span) { return span.first <= start && end <= span.second; });
    };
    // A boundary is asked for only at an end that is an ASCII letter or digit: "Ann" is not found
    // in "Anna", while a Chinese name is found in running text without spaces.
    QString pattern = QRegularExpression::escape(oldName);
    if (isAsciiWordCharacter(oldName.front())) {
        pattern.prepend(QStringLiteral("(?<![A-Za-z0-9])"));
    }
    if (isAsciiWordCharacter(oldName.back())) {
        pattern.append(QStringLiteral("(?![A-Za-z0-9])"));
    }
    const QRegularExpression expression(pattern);
    if (!expression.isValid()) {
        return text;
    }
    QString result;
    qsizetype from = 0;
    for (auto it = expression.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // `from` stays put, so the skipped mention is copied with the next stretch. In "Ann met
        // Ann Lee", with "Ann Lee" as another speaker, the matches are 0 to 3 and 8 to 11; the
        // second lies in the span 8 to 15 and stays.
        if (inOther(match.capturedStart(), match.capturedEnd())) {
            continue;
        }
        result += QStringView(text).mid(from, match.capturedStart() - from);
        result += newName;
        from = match.capturedEnd();
    }
    return result + QStringView(text).mid(from);
}

} // namespace corvela

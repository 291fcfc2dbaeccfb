/*
 * Writes a transcript as Markdown and reads such text back into lines. markdown() puts a heading
 * only where a passage begins, so parse() walks the text carrying the latest speaker and time
 * along and gives them to each text line it meets. Translation lines attach to the line read just
 * before them. Changing what one direction writes or accepts means changing the other as well.
 */
#include "records/TranscriptFile.h"

#include "languages/Graphemes.h"
#include "records/TextLines.h"

#include "languages/L10n.h"

#include <QRegularExpression>

#include <cmath>

namespace corvela {

namespace {

QString clock(const QDateTime& start, double seconds, const QString& pattern) {
    // Times beyond any meeting (or not numbers) stay at the start rather than overflow.
    qint64 ms =
        std::isfinite(seconds) && std::abs(seconds) < 1e12 ? std::llround(seconds * 1000) : 0;
    return start.addMSecs(ms).toLocalTime().toString(pattern);
}

// Blanks U+0020 only, as the format writes them.
QString trimSpaces(const QString& line) {
    // Tabs and wide blanks stay in the line; a line of plain blanks alone comes out empty, which
    // parse() skips.
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && line[first] == QLatin1Char(' ')) {
        ++first;
    }
    while (last > first && line[last - 1] == QLatin1Char(' ')) {
        --last;
    }
    return line.sliced(first, last - first);
}

// The value of two digits that the pattern matched; \d takes every decimal digit.
int digits(QStringView two) {
    return two[0].digitValue() * 10 + two[1].digitValue();
}

} // namespace

QString TranscriptFile::markdown(const TranscriptRecord& record) {
    const QString unnamedSpeaker = L10n::text(QStringLiteral("发言 / Speech"));
    QString out = QStringLiteral("# ") + record.title + QStringLiteral(" · 转写 / Transcript\n\n");
    out += QStringLiteral("- 时间 / Time: ") +
           record.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
           QStringLiteral(" – ") + record.end.toLocalTime().toString(QStringLiteral("HH:mm")) +
           QLatin1Char('\n');
    out += QStringLiteral("- 项目 / Project: ") + record.project + QLatin1Char('\n');
    if (record.location && !record.location->isEmpty()) {
        out += QStringLiteral("- 地点 / Location: ") + *record.location + QLatin1Char('\n');
    }
    out += QLatin1Char('\n');
    const bool timed = record.isTimed();
    const TranscriptRecord::Line* previous = nullptr;
    for (const auto& line : record.lines) {
        // The gap is measured from the line before, not from the last heading. One speaker's lines
        // at 0, 60 and 120 seconds share one heading, and parse() then gives all three its time; a
        // next line at 211 (91 later) gets a new heading.
        bool due = !previous || line.speaker != previous->speaker || line.t - previous->t > 90;
        if (due) {
            out +=
                QStringLiteral("**") + line.speaker.value_or(unnamedSpeaker) + QStringLiteral("**");
            if (timed) {
                out +=
                    QStringLiteral(" · ") + clock(record.start, line.t, QStringLiteral("HH:mm:ss"));
            }
            out += QStringLiteral("  \n");
        }
        out += line.text + QLatin1Char('\n');
        if (line.translation && !line.translation->isEmpty()) {
            out += QStringLiteral("> ") + *line.translation + QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
        previous = &line;
    }
    return out;
}

std::vector<TranscriptRecord::Line> TranscriptFile::parse(const QString& text,
                                                          const std::optional<QDateTime>& start) {
    static const QRegularExpression heading(
        QStringLiteral("^\\*\\*(.+?)\\*\\*(?:\\s*·\\s*(\\d\\d):(\\d\\d):(\\d\\d))?\\s*$"),
        QRegularExpression::UseUnicodePropertiesOption);
    Q_ASSERT(heading.isValid());
    std::optional<QDateTime> dayBase;
    if (start) {
        dayBase = start->toLocalTime().date().startOfDay();
    }
    double current = 0;
    std::optional<QString> speaker;
    std::vector<TranscriptRecord::Line> lines;
    for (const auto& raw : splitLines(text)) {
        const QString trimmed = trimSpaces(raw);
        // List items are the file's head only until the first spoken line; after that, "- " begins
        // ordinary text.
        if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("# ")) ||
            (trimmed.startsWith(QStringLiteral("- ")) && lines.empty())) {
            continue;
        }
        // The arrow form of a translation, as plainText() writes it, is tested on the raw line
        // because trimming would remove its leading blanks. The prefix is four characters with two
        // plain blanks and three with one wide blank.
        if (raw.startsWith(QStringLiteral("  → ")) || raw.startsWith(QStringLiteral("　→ "))) {
            if (!lines.empty()) {
                qsizetype prefix = raw.startsWith(QLatin1Char(' ')) ? 4 : 3;
                lines.back().translation = raw.mid(prefix);
            }
            continue;
        }
        if (trimmed.startsWith(QStringLiteral("> "))) {
            if (!lines.empty()) {
                lines.back().translation = trimmed.mid(2);
            }
            continue;
        }
        if (auto match = heading.match(trimmed); match.hasMatch()) {
            QString name = match.captured(1);
            speaker =
                genericSpeakerNames().contains(name) ? std::nullopt : std::optional<QString>(name);
            // A heading without a time changes the speaker but keeps the time of the heading
            // before it.
            if (match.hasCaptured(2) && start) {
                int secondsOfDay = digits(match.capturedView(2)) * 3600 +
                                   digits(match.capturedView(3)) * 60 +
                                   digits(match.capturedView(4));
                // With a start at 23:50:00, a heading at 00:10:00 lies 85200 seconds before it on
                // the same day; adding a day gives 1200, twenty minutes in. A heading at most an
                // hour early is not taken for the next day and is set to 0.
                double offset = double(start->msecsTo(dayBase->addSecs(secondsOfDay))) / 1000.0;
                if (offset < -3600) {
                    offset += 86'400; // the meeting went past midnight
                }
                current = std::max(offset, 0.0);
            }
            continue;
        }
        TranscriptRecord::Line line{.t = current, .speaker = speaker, .text = trimmed};
        // "Anna: hello" names its own speaker for this line alone; the heading's speaker returns
        // with the next line. The name may have up to 24 visible characters. A colon within 24
        // code units passes without counting, and one beyond 192 is refused without counting.
        qsizetype colon = trimmed.indexOf(QStringLiteral(": "));
        if (colon >= 0 && !trimmed.startsWith(QStringLiteral("http")) &&
            (colon <= 24 ||
             (colon <= 24 * 8 && Graphemes::count(QStringView(trimmed).first(colon)) <= 24))) {
            line.speaker = trimmed.first(colon);
            line.text = trimmed.mid(colon + 2);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

QStringList TranscriptFile::textLines(const QString& text) {
    QStringList out;
    for (const auto& line : parse(text, std::nullopt)) {
        out.append(line.speaker ? *line.speaker + QStringLiteral(": ") + line.text : line.text);
    }
    return out;
}

// parse() compares the whole heading name with these words, case included. An unnamed-speaker word
// that markdown() writes but this set lacks would come back as a real speaker's name.
const QSet<QString>& TranscriptFile::genericSpeakerNames() {
    static const QSet<QString> names{
        QStringLiteral("发言"),    QStringLiteral("發言"), QStringLiteral("Speech"),
        QStringLiteral("Sprache"), QStringLiteral("Voz"),  QStringLiteral("Parole"),
        QStringLiteral("発言"),    QStringLiteral("음성"), QStringLiteral("Речь")};
    return names;
}

QString TranscriptFile::recordName(const QString& documentFileName) {
    return documentFileName.endsWith(QStringLiteral(".md")) ? documentFileName.chopped(3)
                                                            : documentFileName;
}

QString TranscriptFile::markdownFileName(const QString& recordName) {
    return recordName + QStringLiteral(" 转写.md");
}

QString TranscriptFile::jsonFileName(const QString& recordName) {
    return recordName + QStringLiteral(" 转写.json");
}

} // namespace corvela

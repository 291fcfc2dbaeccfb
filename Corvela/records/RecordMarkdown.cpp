/*
 * Builds the Markdown of a saved record from its parts and, the other way round, reduces a notes
 * line to plain text. What notesPart returns is meant for text, where an empty notes part makes
 * the transcript go into the document instead. The functions share no state, and the patterns are
 * constants built on first use.
 */
#include "records/RecordMarkdown.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace corvela {

QString RecordMarkdown::text(const Header& header, const QString& notesPart,
                             const QString& transcript) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    QString text = QStringLiteral("# ") + header.title + QStringLiteral("\n\n");
    text += QStringLiteral("- 项目 / Project: ") + header.project + u'\n';
    text += QStringLiteral("- 时间 / Time: ") + header.start.toLocalTime().toString(format) +
            QStringLiteral(" – ") + header.end.toLocalTime().toString(format) + u'\n';
    if (header.location) {
        text += QStringLiteral("- 地点 / Location: ") + *header.location + u'\n';
    }
    text += QStringLiteral("- 来源 / Source: ") + header.source + u'\n';
    text += QStringLiteral("- 转写 / Transcript: transcripts/") + header.transcriptName + u'\n';
    text += u'\n';
    // A document gets either the notes part or the transcript. With a notes part, `transcript` is
    // ignored and the header line naming the companion file is what points to it.
    if (!notesPart.isEmpty()) {
        return text + notesPart;
    }
    return text +
           QStringLiteral("## 转写 / Transcript（原文，→ 为译文 / original, → translation）\n\n") +
           transcript + u'\n';
}

QString RecordMarkdown::notesPart(const QString& notes, const QString& qa) {
    const QString trimmed = notes.trimmed();
    // Blank notes add no heading, so with an empty `qa` the result is empty too, and text then
    // embeds the transcript.
    if (trimmed.isEmpty()) {
        return qa;
    }
    return QStringLiteral("## 笔记 / Notes\n\n") + trimmed + QStringLiteral("\n\n") + qa;
}

QString RecordMarkdown::cleanLine(const QString& line) {
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const QRegularExpression timeList(QStringLiteral(
        "[(（]\\s*\\d{1,2}:\\d{2}:\\d{2}(?:\\s*[,，、;；]\\s*\\d{1,2}:\\d{2}:\\d{2})*\\s*[)）]"));
    static const QRegularExpression time(QStringLiteral("\\b\\d{1,2}:\\d{2}:\\d{2}\\b"));
    static const QRegularExpression range(
        QStringLiteral("\\b\\d{1,2}:\\d{2}\\s*[–-]\\s*\\d{1,2}:\\d{2}\\b"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString text = line;
    // Links go first, because a list such as "([10:05:00](…), [10:06:00](…))" matches the next
    // pattern only once its links are bare times.
    text.replace(link, QStringLiteral("\\1"));
    // Whole lists go before single times; the other way round, "(10:05:00, 10:06:00)" would leave
    // "(, )".
    text.remove(timeList);
    // Full times go before ranges: the range pattern would otherwise match "05:00–10:06" inside
    // "10:05:00–10:06:00" and leave "10::00".
    text.remove(time);
    text.remove(range);
    text.remove(QStringLiteral("**"));
    text.remove(QStringLiteral("__"));
    text.remove(u'`');
    // Comes last to close the gaps the removals leave: "Start 10:05:00 now" has two blanks in the
    // middle by this point and ends as "Start now".
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

QString RecordMarkdown::answerFooter(const std::vector<Source>& sources, double askedAt) {
    QStringList parts;
    if (askedAt > 0) {
        const auto whole = static_cast<qint64>(std::floor(askedAt));
        const QString label =
            QDateTime::fromSecsSinceEpoch(whole).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
        parts << QStringLiteral("[%1](pelnor://t/%2)").arg(label).arg(whole);
    }
    if (!sources.empty()) {
        QStringList cited;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const Source& source = sources[i];
            // Numbers start at 1 and follow the order of `sources`, so reordering the vector
            // renumbers the citations.
            QString text = QStringLiteral("[%1] ").arg(i + 1);
            if (source.project.isEmpty() || source.project == QStringLiteral("本次会议")) {
                text += QStringLiteral("本次会议 / this meeting");
            } else {
                text += source.project + QStringLiteral("/") + source.file;
            }
            if (!source.heading.isEmpty()) {
                QString heading = source.heading;
                text += QStringLiteral(" › ") +
                        heading.replace(QStringLiteral(" · "), QStringLiteral(" "));
            }
            cited << text;
        }
        parts << QStringLiteral("来源 / Sources: ") + cited.join(QStringLiteral(" · "));
    }
    // Without this test an answer with neither part would get a bare "**" instead of an empty
    // string, which qaSectionMarkdown takes as no footer.
    return parts.isEmpty()
               ? QString()
               : QStringLiteral("*") + parts.join(QStringLiteral(" · ")) + QStringLiteral("*");
}

} // namespace corvela

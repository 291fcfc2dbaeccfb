/*
 * Builds a record's Q&A section and splices sections into existing documents, treating them as
 * plain strings and finding each section by its heading text. What qaSectionMarkdown returns can
 * be passed as `qa` to the functions that rewrite a record. rebuildRecordNotes is
 * replacingNotesSection with the embedded transcript put back at the end. The headings written and
 * those searched for must stay the same, or sections of saved records are no longer found.
 */
#include "records/RecordSections.h"

#include "languages/TextTrim.h"
#include "records/RecordMarkdown.h"

#include <QRegularExpression>

namespace corvela {

QString RecordSections::qaSectionMarkdown(const std::vector<pelnor::QaItem>& items) {
    QString section;
    for (const pelnor::QaItem& item : items) {
        const QString answer = QString::fromStdString(item.answer);
        if (trimSpacesAndTabs(answer).isEmpty()) {
            continue;
        }
        // The heading waits for the first item with an answer, so a list of blank answers gives an
        // empty string and not a lone heading.
        if (section.isEmpty()) {
            section = QStringLiteral("## 问答 / Q&A\n\n");
        }
        section += QStringLiteral("### ") + QString::fromStdString(item.question) +
                   QStringLiteral("\n\n") + answer.trimmed() + QStringLiteral("\n");
        if (!item.fromKb) {
            section +=
                QStringLiteral("\n（非知识库，常识回答 / general answer, not from the KB）\n");
        }
        std::vector<RecordMarkdown::Source> sources;
        for (const pelnor::Passage& passage : item.sources) {
            sources.push_back({QString::fromStdString(passage.project),
                               QString::fromStdString(passage.file),
                               QString::fromStdString(passage.heading)});
        }
        const QString footer = RecordMarkdown::answerFooter(sources, item.askedAt);
        if (!footer.isEmpty()) {
            section += QStringLiteral("\n") + footer + QStringLiteral("\n");
        }
        section += QStringLiteral("\n");
    }
    return section;
}

QString RecordSections::collapseWhitespace(const QString& title) {
    static const QRegularExpression lineBreaks(QStringLiteral("\\R"));
    static const QRegularExpression runs(QStringLiteral("\\s{2,}"));
    QString text = title;
    // The full-width forms keep the title readable while leaving no path separator in it: "Q1/Q2"
    // becomes "Q1／Q2".
    text.replace(u'/', QChar(0xFF0F)).replace(u':', QChar(0xFF1A)).replace(u'\\', QChar(0xFF3C));
    // \R takes "\r\n" as one break. "a \n b" has three blanks after this step, which the next one
    // folds into one; a single tab between words stays.
    text = text.split(lineBreaks).join(u' ');
    text.replace(runs, QStringLiteral(" "));
    return trimSpacesAndTabs(text);
}

QString RecordSections::safeFileName(const QString& title) {
    QString text = title.trimmed();
    // Characters are swapped one for one after the trim and runs are not folded, so "a: b" ends
    // with two blanks in the middle.
    for (QChar& c : text) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'\n' || c == u'\r') {
            c = u' ';
        }
    }
    return text;
}

namespace {

const QString kQaHeading = QStringLiteral("## 问答 / Q&A");
// Stops before the bracketed text that RecordMarkdown::text writes after it, so it matches as a
// prefix. The leading line feed ties it to a line's start and belongs to the offset found, so
// mid() from there keeps it.
const QString kTranscriptHeading = QStringLiteral("\n## 转写 / Transcript");

} // namespace

QString RecordSections::replacingNotesSection(const QString& record, const QString& notes,
                                              const std::optional<QString>& qa) {
    // The blank after "##" keeps "###" headings from matching. A record without sections is header
    // as a whole.
    const qsizetype sections = record.indexOf(QStringLiteral("\n## "));
    const QString head = (sections < 0 ? record : record.left(sections)).trimmed();
    QString oldQa;
    if (const qsizetype at = record.indexOf(kQaHeading); at >= 0) {
        // Searched from `at` on, so a transcript heading further up cannot make the length below
        // negative.
        const qsizetype end = record.indexOf(kTranscriptHeading, at);
        oldQa = end < 0 ? record.mid(at) : record.mid(at, end - at);
    }
    // An empty `qa` differs from none: an empty string drops the Q&A section, while nullopt keeps
    // the record's own.
    const QString keep = (qa ? *qa : oldQa).trimmed();
    QString text = head + QStringLiteral("\n\n## 笔记 / Notes\n\n") + notes.trimmed() + u'\n';
    if (!keep.isEmpty()) {
        text += u'\n' + keep + u'\n';
    }
    return text;
}

QString RecordSections::rebuildRecordNotes(const QString& record, const QString& notes,
                                           const std::optional<QString>& qa) {
    QString text = replacingNotesSection(record, notes, qa);
    // Looked up in `record`, since `text` no longer has the transcript. `text` ends with a line
    // feed and this part begins with one, which gives the empty line between them.
    if (const qsizetype transcript = record.indexOf(kTranscriptHeading); transcript >= 0) {
        text += record.mid(transcript);
    }
    return text;
}

QString RecordSections::recordStampPrefix(const QString& name) {
    // Only the shape is tested, not whether the date exists: "2024-03-05 0930 Weekly.md" gives
    // "2024-03-05 0930 ", and month 99 would match too.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{4} "));
    const auto match = stamp.match(name);
    return match.hasMatch() ? match.captured() : QString();
}

QString RecordSections::replacingQaSection(const QString& record, const QString& qa) {
    const QString q = qa.trimmed() + u'\n';
    const qsizetype at = record.indexOf(kQaHeading);
    if (at < 0) {
        // With no old section to replace, the new one goes ahead of the transcript, which stays
        // last.
        const qsizetype transcript = record.indexOf(kTranscriptHeading);
        if (transcript < 0) {
            return record.trimmed() + QStringLiteral("\n\n") + q;
        }
        return record.left(transcript) + QStringLiteral("\n\n") + q + record.mid(transcript);
    }
    const qsizetype transcript = record.indexOf(kTranscriptHeading, at);
    // No separator is added in front, because the text before the old heading keeps its own line
    // feeds.
    return record.left(at) + q + (transcript < 0 ? QString() : record.mid(transcript));
}

} // namespace corvela

/*
 * Cuts a record apart by searching for its heading strings and puts the pieces back together
 * around new notes. header() and qaSection() supply the parts that preview() places before and
 * after the notes. Nothing is parsed as Markdown, so a heading counts only when its exact text
 * matches.
 */
#include "knowledge/NotesPreview.h"

#include "languages/Graphemes.h"

namespace corvela {

namespace {

const QString kNotesHeading = QStringLiteral("## 笔记 / Notes");
const QString kQaHeading = QStringLiteral("## 问答 / Q&A");
const QString kTranscriptHeading = QStringLiteral("## 转写 / Transcript");

} // namespace

QString NotesPreview::header(const QString& record) {
    // A "### " heading does not match, since a space must follow the second #, and neither does a
    // "## " that opens the text, since the line break is part of the search.
    const qsizetype end = record.indexOf(QStringLiteral("\n## "));
    return end < 0 ? record : record.left(end);
}

QString NotesPreview::qaSection(const QString& record) {
    const qsizetype start = record.indexOf(kQaHeading);
    if (start < 0) {
        return {};
    }
    const QString rest = record.mid(start);
    // Searched in `rest`, so a transcript heading standing before the Q&A section cannot cut it.
    const qsizetype end = rest.indexOf(u'\n' + kTranscriptHeading);
    return end < 0 ? rest : rest.left(end);
}

QString NotesPreview::preview(const QString& header, const QString& notes,
                              const QString& qaSection) {
    QString text =
        header.trimmed() + QStringLiteral("\n\n") + kNotesHeading + QStringLiteral("\n\n") + notes;
    if (!qaSection.isEmpty()) {
        text += QStringLiteral("\n\n") + qaSection.trimmed() + u'\n';
    }
    return text;
}

qsizetype NotesPreview::notesLength(const QString& record) {
    const qsizetype start = record.indexOf(kNotesHeading);
    return Graphemes::count(start < 0 ? QStringView(record)
                                      : QStringView(record).mid(start + kNotesHeading.size()));
}

qsizetype NotesPreview::qaItems(const QString& record) {
    return record.count(QStringLiteral("\n### "));
}

bool NotesPreview::hasTranscriptSection(const QString& record) {
    return record.contains(kTranscriptHeading);
}

QString NotesPreview::companionTranscript(const QString& name) {
    // "a.md" gives "transcripts/a 转写.md".
    return QStringLiteral("transcripts/") +
           QString(name).replace(QStringLiteral(".md"), QStringLiteral(" 转写.md"));
}

} // namespace corvela

/*
 * Turns a finished import into a record of the knowledge base. save() picks a free name and hands
 * over to saveAs(), which finds the record's paths, builds the record value and the Markdown
 * document from the same import, and gives both to RecordWriter. The static helpers make the
 * title, name, transcript text and document without touching the members. A caller that has to try
 * again uses saveAs() with the name of the first try, since save() would look for a free name
 * anew.
 */
#include "import/ImportedRecordFiles.h"

#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "records/RecordFiles.h"
#include "records/RecordMarkdown.h"
#include "records/RecordSections.h"
#include "records/RecordWriter.h"
#include "records/TranscriptFile.h"

#include <QFileInfo>

namespace corvela {

ImportedRecordFiles::ImportedRecordFiles(std::shared_ptr<pelnor::KnowledgeBase> kb,
                                         pelnor::LogSink log)
    : kb_(std::move(kb)), log_(std::move(log)) {}

QString ImportedRecordFiles::storedTitle(const QString& title) {
    // Whitespace is collapsed before the test, so a title of blanks alone gets the fallback as
    // well.
    const QString stored = RecordSections::collapseWhitespace(title).trimmed();
    return stored.isEmpty() ? L10n::text(QStringLiteral("导入的录音 / Imported recording"))
                            : stored;
}

QString ImportedRecordFiles::recordName(const QString& projectFolder, const QString& title,
                                        const QDateTime& start, const QStringList& taken) {
    // The stamp is in local time, so the same start gives another name in another time zone.
    const QString stamp = start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm"));
    QString name = RecordSections::safeFileName(stamp + u' ' + title + QStringLiteral(".md"));
    // The first name has no number and the next ones count from 2. `taken` covers names that are
    // spoken for but not on disk yet. The whole name is built again each time, so the number goes
    // through safeFileName() with the rest.
    for (int n = 2; taken.contains(name) || QFileInfo::exists(projectFolder + u'/' + name); ++n) {
        name = RecordSections::safeFileName(stamp + u' ' + title + QStringLiteral(" (") +
                                            QString::number(n) + QStringLiteral(").md"));
    }
    return name;
}

QString ImportedRecordFiles::plainTranscript(const std::vector<TranscriptRecord::Line>& lines) {
    QStringList rows;
    for (const TranscriptRecord::Line& line : lines) {
        QString row = line.speaker ? *line.speaker + QStringLiteral(": ") + line.text : line.text;
        // An empty translation is treated like a missing one, so no bare arrow is written.
        if (line.translation && !line.translation->isEmpty()) {
            row += QStringLiteral("\n  → ") + *line.translation;
        }
        rows << row;
    }
    return rows.join(u'\n');
}

QString ImportedRecordFiles::document(const ImportedRecord& record, const QString& title,
                                      const QString& transcriptName) {
    return RecordMarkdown::text(
        {.title = title,
         .project = record.project,
         .start = record.start,
         .end = record.end,
         .location = std::nullopt,
         .source = QStringLiteral("Corvela 导入 / import · ") + record.source,
         .transcriptName = transcriptName},
        RecordMarkdown::notesPart(record.notes, record.qa), plainTranscript(record.lines));
}

std::expected<QString, QString> ImportedRecordFiles::save(const ImportedRecord& record) {
    const QString root = QString::fromStdString(kb_->root().string());
    auto stored = saveAs(
        record, recordName(root + u'/' + record.project, storedTitle(record.title), record.start));
    if (!stored) {
        // Only the text is passed on; whether a later try could succeed is told by saveAs() alone.
        return std::unexpected(stored.error().status.text());
    }
    return *stored;
}

std::expected<QString, ImportedRecordFiles::Failure>
ImportedRecordFiles::saveAs(const ImportedRecord& record, const QString& name) {
    const QString root = QString::fromStdString(kb_->root().string());
    const QString title = storedTitle(record.title);
    const auto files = RecordFiles::locate(root, record.project, name);
    if (!files) {
        // `writing` stays false here: the project or name was refused before a file was written,
        // and the same arguments would be refused again.
        return std::unexpected(Failure{.status = failed(files.error())});
    }
    TranscriptRecord value;
    value.title = title;
    value.project = record.project;
    value.start = record.start;
    value.end = record.end;
    value.lines = record.lines;
    const QString notes = RecordMarkdown::notesPart(record.notes, record.qa);
    // Notes are set only when there is text, so a record without notes or Q&A carries no empty
    // notes value.
    if (!notes.isEmpty()) {
        value.notes = notes;
    }
    // document() reads from `record`, not from `value`, which is moved in this same call: the
    // order in which arguments are evaluated is not fixed.
    const auto stored = RecordWriter(kb_, log_).write(
        record.project, *files, std::move(value), document(record, title, files->transcriptName),
        std::nullopt, QStringLiteral("[kb] transcript not written: "));
    if (!stored) {
        // From here the paths were accepted and the writing itself failed, which is the case worth
        // trying again under the same name.
        return std::unexpected(Failure{
            .status = failed(QString::fromStdString(stored.error().display())), .writing = true});
    }
    return *stored;
}

Wording ImportedRecordFiles::failed(const QString& reason) {
    return Wording::pair(QStringLiteral("导入入库失败：%@"),
                         QStringLiteral("Saving the import failed: %@"), {reason});
}

} // namespace corvela

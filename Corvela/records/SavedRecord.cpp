/*
 * Loads a saved record from disk, preferring the JSON and falling back to the two Markdown files.
 * The fallback reads the record document first and then the transcript, since the transcript's
 * clock times need the document's start. Errors become empty text or no record, so a caller can't
 * tell a missing file from a malformed one.
 */
#include "records/SavedRecord.h"

#include "records/TranscriptFile.h"

#include <QFile>
#include <QFileInfo>

namespace corvela {

QString SavedRecord::readText(const QString& path) {
    // No path is no file (a project without a vocabulary): Qt would warn on the empty name.
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

std::optional<TranscriptRecord> SavedRecord::readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    auto decoded = TranscriptRecord::fromJson(file.readAll());
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(*decoded);
}

TranscriptRecord SavedRecord::load(const RecordFiles& files, const QString& project,
                                   const QDateTime& now) {
    if (auto decoded = readJson(files.json)) {
        return std::move(*decoded);
    }
    const auto document = TranscriptRecord::parseRecordMarkdown(
        readText(files.document), RecordFiles::stem(QFileInfo(files.document).fileName()), now);
    TranscriptRecord record;
    record.title = document.title;
    record.project = project;
    record.start = document.start;
    record.end = document.end;
    record.location = document.location;
    // Headings carry only a time of day; document.start supplies the day and the zero point for
    // each line's `t`.
    record.lines = TranscriptFile::parse(readText(files.transcript), document.start);
    if (!document.notes.isEmpty()) {
        record.notes = document.notes;
    }
    return record;
}

} // namespace corvela

#pragma once

#include "records/RecordFiles.h"
#include "records/TranscriptRecord.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvela {

// Reading the files of a saved record. Pure functions over the file system, any thread.
class SavedRecord {
public:
    // The record as a value: its JSON when that decodes, else what the record document and
    // the companion transcript say (the title, times, place and notes of the document, the
    // lines of the transcript). Never fails: missing parts stay empty; `now` stands in for
    // times the document does not give.
    [[nodiscard]] static TranscriptRecord load(const RecordFiles& files, const QString& project,
                                               const QDateTime& now);

    // The record JSON decoded, or none when it is missing or does not decode.
    [[nodiscard]] static std::optional<TranscriptRecord> readJson(const QString& path);

    // The file's text as UTF-8; an unreadable file gives the empty text.
    [[nodiscard]] static QString readText(const QString& path);
};

} // namespace corvela

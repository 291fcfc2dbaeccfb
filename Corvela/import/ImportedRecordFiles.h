#pragma once

#include "import/ImportedRecord.h"
#include "languages/Wording.h"
#include "runtime/LogSink.h"

#include <QStringList>

#include <expected>
#include <memory>

namespace pelnor {
class KnowledgeBase;
}

namespace corvela {

// Saves an import as the files of a record in the knowledge base: the record document
// "yyyy-MM-dd HHmm <title>.md" in the project folder (through the knowledge base, which
// indexes it), and in the project's "transcripts" folder the companion transcript
// "… 转写.md" and the record JSON "… 转写.json". A name already taken gets " (2)", " (3)" …
// A companion file that cannot be written is logged and skipped; only the record document
// failing fails the save. Main thread.
class ImportedRecordFiles {
public:
    ImportedRecordFiles(std::shared_ptr<pelnor::KnowledgeBase> kb, pelnor::LogSink log);

    // Why a save failed: the status for the user, and whether the record's files were
    // being written (a full disk), so that the same save may get through later; a refused
    // project or name never does.
    struct Failure {
        Wording status;
        bool writing = false;
    };

    // Gives the stored name, or the status text for the user when the record document
    // could not be stored.
    [[nodiscard]] std::expected<QString, QString> save(const ImportedRecord& record);
    // Saves it as the record `name` of its project, replacing what an earlier try of the same
    // save wrote there.
    [[nodiscard]] std::expected<QString, Failure> saveAs(const ImportedRecord& record,
                                                         const QString& name);

    // The record document's name for a title and start, free in `projectFolder` and not one
    // of `taken`.
    [[nodiscard]] static QString recordName(const QString& projectFolder, const QString& title,
                                            const QDateTime& start, const QStringList& taken = {});
    // The title a record is stored under: normalized, or "导入的录音 / Imported recording"
    // in the interface language when that leaves nothing.
    [[nodiscard]] static QString storedTitle(const QString& title);
    // One line a transcript line: "speaker: text", then "\n  → translation" when there is one.
    [[nodiscard]] static QString plainTranscript(const std::vector<TranscriptRecord::Line>& lines);
    // The record document of an import.
    [[nodiscard]] static QString document(const ImportedRecord& record, const QString& title,
                                          const QString& transcriptName);

private:
    static Wording failed(const QString& reason);

    std::shared_ptr<pelnor::KnowledgeBase> kb_;
    pelnor::LogSink log_;
};

} // namespace corvela

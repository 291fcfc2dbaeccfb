#pragma once

#include "import/ImportedRecord.h"
#include "kb/KbFile.h"
#include "languages/Vocabulary.h"
#include "languages/Wording.h"
#include "records/TranscriptRecord.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pelnor {
class LlmClient;
class PassageSource;
} // namespace pelnor

namespace corvela {

// What the media import needs of the session controller: its knowledge-base state, its
// language-model clients and the save of a finished import. The pipeline holds it weakly
// and does nothing once it is gone. Main thread.
class ImportHost {
public:
    virtual ~ImportHost() = default;

    // A live session runs; an import waits until it ends.
    [[nodiscard]] virtual bool eventActive() const = 0;
    [[nodiscard]] virtual QStringList kbProjects() const = 0;
    [[nodiscard]] virtual QString targetProject() const = 0;
    // The knowledge-base root folder, without a trailing "/".
    [[nodiscard]] virtual QString kbRoot() const = 0;
    [[nodiscard]] virtual QList<Vocabulary::Entry> globalVocabulary() const = 0;
    // The knowledge base the questions of an import are answered from.
    [[nodiscard]] virtual std::shared_ptr<pelnor::PassageSource> kb() const = 0;
    // A new client for one AI provider id with the request time-out, the on-device model
    // as its fallback as the settings say; the caller owns it.
    [[nodiscard]] virtual std::shared_ptr<pelnor::LlmClient>
    makeLlmClient(const QString& provider, double timeoutSecs) const = 0;
    // Whether the on-device chat model can answer now.
    [[nodiscard]] virtual bool onDeviceModelUsable() const = 0;
    // The speech language for the user's locale (zh-CN, ja-JP, ko-KR, fr-FR, es-ES, else
    // en-US).
    [[nodiscard]] virtual QString defaultSpeechLanguage() const = 0;
    // Why a finished import was not stored: the status for the user, and whether the import
    // is kept to be stored later (a full disk), so that running it again would store it twice.
    struct SaveFailure {
        Wording status;
        bool kept = false;
    };
    // Stores a finished import as a new record; the stored name, or why not.
    [[nodiscard]] virtual std::expected<QString, SaveFailure>
    saveImportedRecord(const ImportedRecord& record) = 0;
    // Proposes vocabulary from the project's records; runs on after the import.
    virtual void suggestVocabulary(const QString& project) = 0;

    // --- A saved record recognized again from its kept recording

    // The record's value; none when it cannot be read or may not be edited now.
    [[nodiscard]] virtual std::optional<TranscriptRecord>
    loadRecord(const pelnor::KbFile& record) const = 0;
    // Puts the lines in place of the record's transcript; false when refused or not written
    // (the status text says why when it can).
    [[nodiscard]] virtual bool
    replaceRecordTranscript(const pelnor::KbFile& record,
                            const std::vector<TranscriptRecord::Line>& lines) = 0;
    // The controller's last status for the user, worded when shown.
    [[nodiscard]] virtual std::optional<Wording> kbStatus() const = 0;
    // A language model serves the controller's notes.
    [[nodiscard]] virtual bool aiAvailable() const = 0;
    // Whether a saved record's notes can be written again here.
    [[nodiscard]] virtual bool canRegenerateNotes() const = 0;
    // Status line and the notes so far.
    using NotesProgress = std::function<void(const QString& status, const QString& text)>;
    // Writes the record's notes and answers again from its transcript; false when it failed
    // (the status text says why).
    [[nodiscard]] virtual QCoro::Task<bool> regenerateNotes(pelnor::KbFile record,
                                                            NotesProgress progress) = 0;
};

} // namespace corvela

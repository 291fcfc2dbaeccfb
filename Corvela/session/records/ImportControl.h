#pragma once

#include "async/MainTask.h"
#include "import/ImportHost.h"
#include "import/ImportPipeline.h"
#include "import/KeptImport.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvela {

class AiConcern;
class KnowledgeControl;
class SessionControl;
class VocabularyControl;
struct Services;

// The import concern: the controller's side of the media import. It owns the one import
// pipeline (made on first use, kept for the controller's life) and is the pipeline's host:
// the knowledge base's projects and root, the vocabulary, the language-model clients of the
// import, and the save of a finished import through the records writer, which keeps an import
// that a full disk refused until it is stored. The pipeline holds it weakly, so it is always
// made as a shared object. Main thread only.
class ImportControl : public QObject,
                      public ImportHost,
                      public std::enable_shared_from_this<ImportControl> {
    Q_OBJECT

public:
    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        KnowledgeControl& knowledge;
        VocabularyControl& vocabulary;
        SessionControl& session;
        AiConcern& ai;
    };

    // The saved records' operations a recognition again uses, from the concerns that own
    // them. Without `regenerateNotes` a record recognized again keeps its notes.
    // Its functions reach into the controller, which owns this part and outlives every call.
    struct RecordOperations {
        std::function<std::optional<TranscriptRecord>(const pelnor::KbFile&)> load;
        std::function<bool(const pelnor::KbFile&, const std::vector<TranscriptRecord::Line>&)>
            replaceTranscript;
        std::function<QCoro::Task<bool>(pelnor::KbFile, NotesProgress)> regenerateNotes;
    };

    ImportControl(Services& services, Parts parts);
    ~ImportControl() override;

    void setRecordOperations(RecordOperations operations) { records_ = std::move(operations); }

    // The import pipeline, made on first use.
    ImportPipeline& importer();
    // A project was renamed: the import that files into it follows.
    void projectRenamed(const QString& oldName, const QString& newName);
    // An import is under way (probing through saving); false before the first one.
    [[nodiscard]] bool importBusy() const { return importer_ && importer_->stage().busy(); }
    // The saved record ("<project>/<name>") being recognized again while its new lines are
    // still being made; none otherwise. Its own write of them and the notes written again
    // afterwards hold the record themselves.
    [[nodiscard]] std::optional<QString> recordRecognizedAgain() const;

    bool eventActive() const override;
    QStringList kbProjects() const override;
    QString targetProject() const override;
    QString kbRoot() const override;
    QList<Vocabulary::Entry> globalVocabulary() const override;
    std::shared_ptr<pelnor::PassageSource> kb() const override;
    // Reads only the settings, the provider catalog and the secret store.
    std::shared_ptr<pelnor::LlmClient> makeLlmClient(const QString& provider,
                                                     double timeoutSecs) const override;
    bool onDeviceModelUsable() const override;
    QString defaultSpeechLanguage() const override;
    // A record that could not be written (a full disk) is kept: the import is saved under the
    // name it chose once there is room, and the status says so.
    std::expected<QString, SaveFailure> saveImportedRecord(const ImportedRecord& record) override;

    // The imports kept after a failed save, written to disk where there was room for them,
    // and saved again every RecordsControl::kRetryInterval while the program runs and at the
    // next launch, until they are stored.
    [[nodiscard]] qsizetype keptImports() const { return static_cast<qsizetype>(kept_.size()); }
    // Tries every kept import again now; whether one is still left.
    bool saveKeptImports();
    // At launch: saves the imports an earlier run kept, or keeps them for the next try.
    void saveImportsKeptBefore();
    // Asks for suggestions from the event loop, after the import's run has ended.
    void suggestVocabulary(const QString& project) override;
    std::optional<TranscriptRecord> loadRecord(const pelnor::KbFile& record) const override;
    bool replaceRecordTranscript(const pelnor::KbFile& record,
                                 const std::vector<TranscriptRecord::Line>& lines) override;
    std::optional<Wording> kbStatus() const override;
    bool aiAvailable() const override;
    bool canRegenerateNotes() const override { return bool(records_.regenerateNotes); }
    QCoro::Task<bool> regenerateNotes(pelnor::KbFile record, NotesProgress progress) override;

signals:
    // A record was added: the knowledge base's vectors are due.
    void embeddingWanted();
    // The project's records changed: vocabulary may be proposed from them.
    void vocabularySuggestionsWanted(const QString& project);

private:
    // The import is saved: refresh, status, vectors.
    void announceSaved(const QString& project, const QString& name);
    void startRetries();
    static QCoro::Task<> retryLoop(QPointer<ImportControl> self,
                                   std::shared_ptr<CancellationToken> cancel);

    Services& services_;
    Parts parts_;
    struct Kept {
        KeptImport import;
        // Its file, none when neither place had room for it.
        std::optional<QString> file;
    };
    std::vector<Kept> kept_;
    MainTask retryTask_;
    RecordOperations records_;
    std::unique_ptr<ImportPipeline> importer_;
};

} // namespace corvela

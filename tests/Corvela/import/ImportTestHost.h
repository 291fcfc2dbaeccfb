#pragma once

#include "import/ImportHost.h"
#include "runtime/LogSink.h"

#include <QStringList>

#include <map>

#include <memory>
#include <string>

namespace pelnor {
class KnowledgeBase;
}

namespace corvela::test {

// What the session controller gives an import, over real parts: the knowledge base, model
// clients of a loopback provider at `url`, and the save into the knowledge base's files.
class ImportTestHost final : public ImportHost {
public:
    ImportTestHost(std::shared_ptr<pelnor::KnowledgeBase> kb, std::string url, pelnor::LogSink log);

    bool eventActive() const override { return live; }
    QStringList kbProjects() const override;
    QString targetProject() const override { return "Apollo"; }
    QString kbRoot() const override;
    QList<Vocabulary::Entry> globalVocabulary() const override { return {}; }
    std::shared_ptr<pelnor::PassageSource> kb() const override;
    std::shared_ptr<pelnor::LlmClient> makeLlmClient(const QString& provider,
                                                     double timeoutSecs) const override;
    bool onDeviceModelUsable() const override { return onDevice; }
    QString defaultSpeechLanguage() const override { return "en-US"; }
    std::expected<QString, SaveFailure> saveImportedRecord(const ImportedRecord& record) override;
    void suggestVocabulary(const QString& project) override { suggested << project; }
    // Saved records are kept in `records` by "project/name"; a replace refused while
    // `recordInUse` holds.
    std::optional<TranscriptRecord> loadRecord(const pelnor::KbFile& record) const override;
    bool replaceRecordTranscript(const pelnor::KbFile& record,
                                 const std::vector<TranscriptRecord::Line>& lines) override;
    std::optional<Wording> kbStatus() const override { return status; }
    bool aiAvailable() const override { return ai; }
    bool canRegenerateNotes() const override { return true; }
    // Reports "writing" with the notes "- again", then succeeds unless `regenerationFails`.
    QCoro::Task<bool> regenerateNotes(pelnor::KbFile record, NotesProgress progress) override;

    bool live = false;
    bool onDevice = false;
    QStringList suggested;
    std::map<QString, TranscriptRecord> records;
    bool recordInUse = false;
    bool ai = true;
    bool regenerationFails = false;
    QStringList regenerated;
    std::optional<Wording> status;

private:
    std::shared_ptr<pelnor::KnowledgeBase> kb_;
    std::string url_;
    pelnor::LogSink log_;
};

} // namespace corvela::test

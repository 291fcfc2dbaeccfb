/*
 * Answers an import's host calls from a real knowledge base and from public fields that a test
 * sets beforehand or reads afterwards. Projects, root, passages and saves go through the shared
 * kb_, while loading and replacing transcripts touch only the in-memory `records` map, so a saved
 * record can't be loaded until a test puts it there. A refused replace or a failed regeneration
 * leaves its text in `status`, and a later success doesn't clear it.
 */
#include "ImportTestHost.h"

#include "import/ImportedRecordFiles.h"
#include "kb/KnowledgeBase.h"
#include "llm/LlmClient.h"
#include "questions/KnowledgeBaseSource.h"

namespace corvela::test {

ImportTestHost::ImportTestHost(std::shared_ptr<pelnor::KnowledgeBase> kb, std::string url,
                               pelnor::LogSink log)
    : kb_(std::move(kb)), url_(std::move(url)), log_(std::move(log)) {}

QStringList ImportTestHost::kbProjects() const {
    QStringList names;
    for (const auto& project : kb_->projects()) {
        names << QString::fromStdString(project.name);
    }
    return names;
}

QString ImportTestHost::kbRoot() const {
    return QString::fromStdString(kb_->root().string());
}

std::shared_ptr<pelnor::PassageSource> ImportTestHost::kb() const {
    return std::make_shared<pelnor::KnowledgeBaseSource>(kb_);
}

std::shared_ptr<pelnor::LlmClient> ImportTestHost::makeLlmClient(const QString& provider,
                                                                 double timeoutSecs) const {
    // The provider name changes nothing but its own field, so each client gets the same server,
    // key and model. "/v1" is appended as is, so url_ must come without a trailing slash.
    return pelnor::LlmClient::create(pelnor::LlmConfig{.baseUrl = url_ + "/v1",
                                                       .apiKey = "test-key",
                                                       .model = "tiny",
                                                       .reasoningEffort = "",
                                                       .timeoutSecs = timeoutSecs,
                                                       .enabled = true,
                                                       .provider = provider.toStdString()});
}

std::expected<QString, ImportHost::SaveFailure>
ImportTestHost::saveImportedRecord(const ImportedRecord& record) {
    auto stored = ImportedRecordFiles(kb_, log_).save(record);
    if (!stored) {
        return std::unexpected(
            SaveFailure{.status = Wording::value(stored.error()), .kept = false});
    }
    return *stored;
}

namespace {
QString keyOf(const pelnor::KbFile& record) {
    return QString::fromStdString(record.project + "/" + record.name);
}
} // namespace

std::optional<TranscriptRecord> ImportTestHost::loadRecord(const pelnor::KbFile& record) const {
    const auto found = records.find(keyOf(record));
    // The caller gets a copy; edits to it don't reach the map.
    return found == records.end() ? std::nullopt : std::optional(found->second);
}

bool ImportTestHost::replaceRecordTranscript(const pelnor::KbFile& record,
                                             const std::vector<TranscriptRecord::Line>& lines) {
    const auto found = records.find(keyOf(record));
    // A record in use and an unknown one are refused alike, with the same status.
    if (recordInUse || found == records.end()) {
        status = Wording::value("the record is open elsewhere");
        return false;
    }
    // Only the lines change; the stored title and notes stay.
    found->second.lines = lines;
    return true;
}

QCoro::Task<bool> ImportTestHost::regenerateNotes(pelnor::KbFile record, NotesProgress progress) {
    // Noted before the outcome is known, so failed attempts are listed too, and they have also
    // reported progress.
    regenerated << keyOf(record);
    progress("writing", "- again");
    if (regenerationFails) {
        status = Wording::value("Regeneration failed: timeout");
        co_return false;
    }
    co_return true;
}

} // namespace corvela::test

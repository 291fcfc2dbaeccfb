#pragma once

#include "import/ImportHost.h"
#include "runtime/LogSink.h"

#include <QStringList>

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
    void createProject(const QString& name) override;
    QString kbRoot() const override;
    QList<Vocabulary::Entry> globalVocabulary() const override { return {}; }
    std::shared_ptr<pelnor::PassageSource> kb() const override;
    std::shared_ptr<pelnor::LlmClient> makeLlmClient(const QString& provider,
                                                     double timeoutSecs) const override;
    bool onDeviceModelUsable() const override { return onDevice; }
    QString defaultSpeechLanguage() const override { return "en-US"; }
    std::expected<QString, QString> saveImportedRecord(const ImportedRecord& record) override;
    void suggestVocabulary(const QString& project) override { suggested << project; }

    bool live = false;
    bool onDevice = false;
    QStringList suggested;

private:
    std::shared_ptr<pelnor::KnowledgeBase> kb_;
    std::string url_;
    pelnor::LogSink log_;
};

} // namespace corvela::test

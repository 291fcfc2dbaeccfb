#pragma once

#include "languages/VocabularyHost.h"

namespace corvela {

class AiConcern;
class KnowledgeControl;
class ProjectVocabulary;
class VocabularyControl;
class VocabularyFiles;

// The controller as the vocabulary editor's host: the files and the global list through
// VocabularyFiles, the model's suggestions and their notice through ProjectVocabulary, the
// projects and files as the knowledge base lists them. Main thread only.
class VocabularyEditorHost final : public VocabularyHost {
public:
    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        VocabularyFiles& files;
        ProjectVocabulary& project;
        KnowledgeControl& knowledge;
        VocabularyControl& vocabulary;
        AiConcern& ai;
    };

    explicit VocabularyEditorHost(Parts parts) : parts_(parts) {}

    QString vocabularyText(const std::optional<QString>& project) override;
    void saveVocabulary(const QString& text, const std::optional<QString>& project) override;
    QString targetProject() override;
    QStringList kbProjects() override;
    QList<File> kbFiles() override;
    QList<Vocabulary::Entry> globalVocabulary() override;
    std::optional<Notice> vocabularyNotice() override;
    void clearVocabularyNotice() override;
    bool aiAvailable() override;
    QCoro::Task<std::optional<int>> suggestVocabulary(QString project) override;
    int applyVocabularyToRecords(const QString& project) override;
    void createVocabularyFile(const QString& project) override;
    std::optional<Size> vocabularySize(const QString& project) override;

private:
    Parts parts_;
};

} // namespace corvela

#pragma once

#include "async/MainTask.h"
#include "languages/VocabularyHost.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace corvela {

class AiConcern;
class KnowledgeControl;
class NotesControl;
class RecognizerControl;
class VocabularyControl;
class VocabularyFiles;
struct Services;

// The target project's vocabulary file ("词表.md" in the project's folder) in the live
// session, and the language model's suggestions for a project's file.
//
// Loading reads the target project's file and, when its entries changed, publishes them and
// hands the vocabulary in force to the notes engine, the running recognizer and the answering
// agent's background. Suggesting asks the model for the names and terms of the project's
// newest records and writes them under the file's suggestions heading, where they wait for
// the user: they correct nothing until moved up. Main thread only; the model request is
// awaited.
class ProjectVocabulary : public QObject {
    Q_OBJECT

public:
    using Notice = VocabularyHost::Notice;

    static constexpr int kFilesRead = 4;
    static constexpr qsizetype kTranscriptCharacters = 40'000;
    static constexpr qsizetype kFileCharacters = 10'000;
    static constexpr qsizetype kMaterialCharacters = 150'000;
    static constexpr qsizetype kMinimumMaterial = 200;
    static constexpr double kRequestSeconds = 180;

    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        KnowledgeControl& knowledge;
        VocabularyControl& vocabulary;
        VocabularyFiles& files;
        NotesControl& notes;
        RecognizerControl& recognizer;
        AiConcern& ai;
    };

    ProjectVocabulary(Services& services, Parts parts, QObject* parent = nullptr);

    // Reads the target project's file again (missing or unreadable: no entries); a change is
    // published, logged and applied.
    void loadProjectVocabulary();
    // The vocabulary in force to the notes engine's glossary, and its hot words to a running
    // recognizer of the platform's analyzer (restarted with them).
    void applyVocabulary();

    // Asks the model for new terms from the project's newest records: the number written
    // into the file's suggestions section, 0 when there is too little material, none when no
    // model can answer or the request fails (the file is then left alone).
    QCoro::Task<std::optional<int>> suggestVocabulary(QString project);
    // suggestVocabulary() for a caller that does not wait (the media import).
    void requestSuggestions(const QString& project);
    const MainTask& suggestionTask() const { return suggestionTask_; }

    // New suggestions waiting for the user to look at.
    const std::optional<Notice>& vocabularyNotice() const { return vocabularyNotice_; }
    void clearVocabularyNotice();

signals:
    void vocabularyNoticeChanged();

private:
    QString agentContext() const;
    static QCoro::Task<> suggestFor(QPointer<ProjectVocabulary> self, QString project);

    Services& services_;
    Parts parts_;
    std::optional<Notice> vocabularyNotice_;
    MainTask suggestionTask_;
};

} // namespace corvela

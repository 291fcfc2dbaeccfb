#pragma once

#include "asking/ProjectAnswer.h"
#include "questions/QaItem.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pelnor {
class QuestionsEngine;
} // namespace pelnor

namespace corvela {

class EmbeddingControl;
class KnowledgeControl;
class VocabularyControl;
class VocabularyFiles;
struct Services;

// Questions typed outside a session: one question of the knowledge base (the shortcut's), and
// the ask run of a whole project by the research agent, with the recent answers as its
// conversation, and the project answers kept beside the project's records. Main thread only;
// the runs hold the concern weakly and suspend only while the model loads and the core
// answers.
class AskControl : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kHistoryAnswers = 3;
    static constexpr qsizetype kHistoryAnswerChars = 1500;

    // Other parts of the controller, which owns them; they outlive this one.
    struct Parts {
        KnowledgeControl& knowledge;
        EmbeddingControl& embedding;
        VocabularyControl& vocabulary;
        VocabularyFiles& vocabularyFiles;
        std::shared_ptr<pelnor::QuestionsEngine> questions;
        // Publishes the questions engine's items.
        std::function<void(std::vector<pelnor::QaItem>)> publishQaItems;
        // The demo's sample answers of a project, given its newest record's name (none without
        // a record).
        std::function<std::vector<ProjectAnswer>(const std::optional<QString>& newestRecord)>
            demoAnswers;
    };

    AskControl(Services& services, Parts parts, QObject* parent = nullptr);

    // The answer to one typed question from the knowledge base, or the message that says
    // why there is none; never fails.
    static QCoro::Task<QString> askKnowledgeBase(QPointer<AskControl> self, QString question);

    // Asks the research agent `question` about `project`, with the last three answers of
    // `history` that did not fail as its conversation; retrieval and the agent's background
    // point at the project for the run and are put back after it. Every failure becomes the
    // answer's `failure`. Neither stores nor shows the answer. `progress` gets the agent's
    // step reports (AskProgress::statusLine words them) on the main thread, possibly after the
    // run returned.
    static QCoro::Task<ProjectAnswer> askProject(QPointer<AskControl> self, QString question,
                                                 QString project,
                                                 std::vector<ProjectAnswer> history,
                                                 std::function<void(const QString&)> progress);

    // The conversation text of a run: "Q: …\nA: …" blocks joined by blank lines.
    [[nodiscard]] static QString historyText(const std::vector<ProjectAnswer>& history);

    // The research agent's background text for `project`: the date, the user, the project and
    // its glossary (the global vocabulary, then the project's "词表.md").
    [[nodiscard]] QString agentContext(const QString& project) const;

    // The project's kept answers (the demo's samples in demo mode), and saving them (nothing
    // in demo mode).
    [[nodiscard]] std::vector<ProjectAnswer> loadProjectAnswers(const QString& project) const;
    void saveProjectAnswers(const std::vector<ProjectAnswer>& answers,
                            const QString& project) const;

private:
    Services& services_;
    Parts parts_;
};

} // namespace corvela

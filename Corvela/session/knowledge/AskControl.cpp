/*
 * Answers typed questions through the questions engine, and loads or saves the answers kept for a
 * project. Both ask coroutines take the same path: bring in the search model, await the engine,
 * then turn its item into text or a ProjectAnswer. They test their QPointer again after each wait,
 * because the control can be destroyed while they are suspended. A project run also changes state
 * it shares with others, the retrieval project and the engine's agent context, so it sets both
 * before asking and puts them back once the answer is filled in.
 */
#include "session/knowledge/AskControl.h"

#include "asking/AgentContext.h"
#include "asking/AskProgress.h"
#include "async/CoreAwait.h"
#include "languages/Graphemes.h"
#include "languages/L10n.h"
#include "languages/Vocabulary.h"
#include "questions/QuestionsEngine.h"
#include "session/ErrorMessage.h"
#include "session/Services.h"
#include "session/knowledge/EmbeddingControl.h"
#include "session/knowledge/KnowledgeControl.h"
#include "session/vocabulary/VocabularyControl.h"
#include "session/vocabulary/VocabularyFiles.h"
#include "settings/Settings.h"

#include <QRegularExpression>

#include <chrono>

namespace corvela {

namespace {

// fromStdTimePoint takes a system time in milliseconds; the explicit cast drops any finer part.
QDateTime wallNow(const pelnor::Clock& clock) {
    return QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(clock.wall()));
}

} // namespace

AskControl::AskControl(Services& services, Parts parts, QObject* parent)
    : QObject(parent), services_(services), parts_(std::move(parts)) {}

QCoro::Task<QString> AskControl::askKnowledgeBase(QPointer<AskControl> self, QString question) {
    if (!self) {
        co_return QString();
    }
    // The result is ignored on purpose: without the model the question is still asked.
    co_await EmbeddingControl::loadSearchModel(QPointer(&self->parts_.embedding));
    if (!self) {
        co_return QString();
    }
    // This copy of the shared pointer keeps the engine alive during the wait, even if the control
    // goes.
    const auto questions = self->parts_.questions;
    const auto item = co_await awaitCore(questions->ask(question.toStdString()));
    if (!self) {
        co_return QString();
    }
    // Published before the error check, so the list is also brought up to date after an ask that
    // failed.
    if (self->parts_.publishQaItems) {
        self->parts_.publishQaItems(questions->items());
    }
    if (!item) {
        co_return L10n::text(QStringLiteral("现在无法回答：/ Cannot answer right now: ")) +
            errorMessage(item.error());
    }
    // A model that failed leaves no answer: that is no finding of the knowledge base's.
    if (item->status == "failed") {
        co_return L10n::text(QStringLiteral("现在无法回答：/ Cannot answer right now: ")) +
            QString::fromStdString(item->error);
    }
    // Trimmed first, so that an answer of nothing but white space counts as no answer.
    const QString answer = QString::fromStdString(item->answer).trimmed();
    if (answer.isEmpty()) {
        co_return L10n::pair(QStringLiteral("知识库里没有找到答案"),
                             QStringLiteral("Nothing in the knowledge base answers that"));
    }
    co_return answer;
}

// Failed entries are dropped before the limit is applied, so they do not use up places. With five
// entries of which one failed, four are kept, first is 1, and the last three become blocks, oldest
// first.
QString AskControl::historyText(const std::vector<ProjectAnswer>& history) {
    std::vector<const ProjectAnswer*> kept;
    for (const ProjectAnswer& entry : history) {
        if (!entry.failure) {
            kept.push_back(&entry);
        }
    }
    // The sizes are compared before subtracting because they are unsigned: with two kept entries,
    // 2 - 3 would wrap to a huge index.
    const std::size_t first =
        kept.size() > static_cast<std::size_t>(kHistoryAnswers) ? kept.size() - kHistoryAnswers : 0;
    QStringList blocks;
    for (std::size_t i = first; i < kept.size(); ++i) {
        const ProjectAnswer& entry = *kept[i];
        const QString answer = entry.none ? QStringLiteral("(nothing found in the records)")
                                          : Graphemes::first(entry.answer, kHistoryAnswerChars);
        blocks << QStringLiteral("Q: ") + entry.question + QStringLiteral("\nA: ") + answer;
    }
    return blocks.join(QStringLiteral("\n\n"));
}

// Built anew at each call, so the time and both vocabularies are those of the moment of the call.
QString AskControl::agentContext(const QString& project) const {
    return AgentContext::text(wallNow(*services_.clock),
                              services_.settings->string(QStringLiteral("userName")), project,
                              parts_.vocabulary.globalVocabulary(),
                              Vocabulary::parse(parts_.vocabularyFiles.vocabularyText(project)));
}

QCoro::Task<ProjectAnswer> AskControl::askProject(QPointer<AskControl> self, QString question,
                                                  QString project,
                                                  std::vector<ProjectAnswer> history,
                                                  std::function<void(const QString&)> progress) {
    // Id and question are filled in before the first check, so an early return still identifies
    // the question; its other fields keep their defaults.
    ProjectAnswer answer;
    answer.id = QUuid::createUuid();
    answer.question = question.trimmed();
    if (!self) {
        co_return answer;
    }
    co_await EmbeddingControl::loadSearchModel(QPointer(&self->parts_.embedding));
    if (!self) {
        co_return answer;
    }
    KnowledgeControl& knowledge = self->parts_.knowledge;
    // Returns the function that undoes the override; it is held until the answer is complete.
    const std::function<void()> restore = knowledge.overrideRetrievalProject(project);
    const auto questions = self->parts_.questions;
    questions->set_agent_context(self->agentContext(project).toStdString());
    const QString historyText = AskControl::historyText(history);
    auto clock = self->services_.clock;
    // The duration is measured on the monotonic clock, which a change of the wall time does not
    // disturb.
    const auto started = clock->monotonic();
    auto sink = std::make_shared<AskProgress>(std::move(progress));
    const auto item = co_await awaitCore(questions->ask_once(
        answer.question.toStdString(), historyText.toStdString(), std::move(sink)));
    if (!self) {
        co_return answer;
    }
    // The date is when the reply arrived, not when the question was asked.
    answer.date = wallNow(*clock);
    if (item) {
        const double seconds = std::chrono::duration<double>(clock->monotonic() - started).count();
        // asprintf reads %s as UTF-8; the temporary byte array lives until the end of the full
        // expression.
        self->services_.logInfo(QString::asprintf(
            "[ask] %s: %.1fs, %d source(s), %s", project.toUtf8().constData(), seconds,
            static_cast<int>(item->sources.size()), item->status.c_str()));
        for (const auto& passage : item->sources) {
            answer.sources.append({QString::fromStdString(passage.project),
                                   QString::fromStdString(passage.file),
                                   QString::fromStdString(passage.text)});
        }
        answer.answer = QString::fromStdString(item->answer);
        answer.fromKb = item->fromKb;
        answer.none = item->status == "none";
    } else {
        self->services_.logInfo(QStringLiteral("[ask] ") + project + QStringLiteral(": failed: ") +
                                QString::fromStdString(item.error().display()));
        answer.failure = errorMessage(item.error());
    }
    // Undone first, so that targetProject() below is read without the override. The context is
    // rebuilt from the current target instead of a saved text, so a target changed during the run
    // is respected.
    restore();
    questions->set_agent_context(self->agentContext(knowledge.targetProject()).toStdString());
    co_return answer;
}

std::vector<ProjectAnswer> AskControl::loadProjectAnswers(const QString& project) const {
    if (!services_.demoLanguage) {
        return ProjectAnswer::loadAll(parts_.knowledge.kbRoot(), project);
    }
    // Matches names that start with a date, a space, four digits and another space. Static, so the
    // pattern is built once.
    static const QRegularExpression dated(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{4} "));
    std::optional<QString> newest;
    for (const auto& file : parts_.knowledge.kbFiles()) {
        const QString name = QString::fromStdString(file.name);
        // The leading numbers have fixed widths and run from year to minute, so plain string order
        // is time order and the greatest name is the newest.
        if (QString::fromStdString(file.project) == project && dated.match(name).hasMatch() &&
            (!newest || name > *newest)) {
            newest = name;
        }
    }
    // With no dated record, newest stays empty and is passed on as such.
    return parts_.demoAnswers ? parts_.demoAnswers(newest) : std::vector<ProjectAnswer>();
}

void AskControl::saveProjectAnswers(const std::vector<ProjectAnswer>& answers,
                                    const QString& project) const {
    // Returns before any file is touched, so the demo's samples cannot replace kept answers.
    if (services_.demoLanguage) {
        return;
    }
    ProjectAnswer::saveAll(parts_.knowledge.kbRoot(), answers, project, services_.log);
}

} // namespace corvela

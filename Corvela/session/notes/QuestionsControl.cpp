/*
 * Passes the questions view's requests to the questions engine and publishes the outcome through
 * the notes concern. Both coroutines check a weak pointer after each wait, because the object can
 * be destroyed while they are suspended.
 */
#include "session/notes/QuestionsControl.h"

#include "async/CoreAwait.h"
#include "session/ErrorMessage.h"
#include "session/Services.h"
#include "session/notes/NotesControl.h"

#include <QPointer>

#include <optional>

namespace corvela {

QuestionsControl::QuestionsControl(Services& services, NotesControl& notes, QObject* parent)
    : QObject(parent), services_(services), notes_(notes) {}

QCoro::Task<> QuestionsControl::answerQuestion(quint32 id) {
    QPointer<QuestionsControl> self = this;
    const auto answered = co_await awaitCore(notes_.questions()->answer(id));
    if (!self) {
        co_return;
    }
    // A failed answer is only logged; the list is published either way and the shown error stays.
    if (!answered) {
        services_.logInfo(QStringLiteral("[qa] answer failed: ") + errorMessage(answered.error()));
    }
    notes_.refreshQaItems();
}

QCoro::Task<> QuestionsControl::askQuestion(QString question) {
    QPointer<QuestionsControl> self = this;
    // The loader's result is ignored: a search model that did not load must not stop the question
    // from being asked.
    if (loadSearchModel_) {
        (void)co_await loadSearchModel_();
        if (!self) {
            co_return;
        }
    }
    const auto answered = co_await awaitCore(notes_.questions()->ask(question.toStdString()));
    if (!self) {
        co_return;
    }
    std::optional<QString> error = notes_.questionsError(); // a success leaves it
    if (!answered) {
        // Kept as the core gave it, worded where it is shown.
        error = QString::fromStdString(answered.error().message());
    }
    notes_.setQuestions(notes_.questionsList(), notes_.questions()->items(), std::move(error));
}

} // namespace corvela

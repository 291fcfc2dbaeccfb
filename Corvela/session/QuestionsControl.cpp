/*
 * Passes both kinds of question to the engine that notes_ holds, then has notes_ refresh its
 * items, after a failure too.
 */
#include "session/QuestionsControl.h"

#include "async/CoreAwait.h"
#include "session/ErrorMessage.h"
#include "session/NotesControl.h"
#include "session/Services.h"

#include <QPointer>

namespace corvela {

QuestionsControl::QuestionsControl(Services& services, NotesControl& notes, QObject* parent)
    : QObject(parent), services_(services), notes_(notes) {}

QCoro::Task<> QuestionsControl::answerQuestion(quint32 id) {
    // This object may be destroyed during the wait, so members are touched again only once self is
    // found alive.
    QPointer<QuestionsControl> self = this;
    const auto answered = co_await awaitCore(notes_.questions()->answer(id));
    if (!self) {
        co_return;
    }
    // A failure here is only logged; questionsError_ is kept for typed questions.
    if (!answered) {
        services_.logInfo(QStringLiteral("[qa] answer failed: ") + errorMessage(answered.error()));
    }
    notes_.refreshQaItems();
}

QCoro::Task<> QuestionsControl::askQuestion(QString question) {
    QPointer<QuestionsControl> self = this;
    // The loader's result is dropped: the question is asked even if the model did not load.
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
    if (!answered) {
        questionsError_ = errorMessage(answered.error());
        emit questionsErrorChanged();
    }
    notes_.refreshQaItems();
}

} // namespace corvela

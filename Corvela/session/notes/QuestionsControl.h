#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace corvela {

class NotesControl;
struct Services;

// The live questions view's two requests: answering a detected question on demand (the
// first time or again), and answering a question the user typed from the knowledge base.
// Either way the notes concern publishes the questions engine's list afterwards, and a typed
// question that fails puts its error in the notes concern's questionsError, which a later
// success leaves. Main thread only; the answers are awaited.
class QuestionsControl : public QObject {
    Q_OBJECT

public:
    // The services and the concerns passed in belong to the controller and outlive this one.
    QuestionsControl(Services& services, NotesControl& notes, QObject* parent = nullptr);

    // What a typed question waits for first: the local search model, so that the knowledge
    // base is searched by meaning too; whether it is loaded. Without one the search has its
    // words alone.
    // The function reaches into the controller, which owns this part and outlives every call.
    void setSearchModelLoader(std::function<QCoro::Task<bool>()> load) {
        loadSearchModel_ = std::move(load);
    }

    QCoro::Task<> answerQuestion(quint32 id);
    QCoro::Task<> askQuestion(QString question);

private:
    Services& services_;
    NotesControl& notes_;
    std::function<QCoro::Task<bool>()> loadSearchModel_;
};

} // namespace corvela

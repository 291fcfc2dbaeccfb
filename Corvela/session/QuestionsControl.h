#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace corvela {

class NotesControl;
struct Services;

// The live questions view's two requests: answering a detected question on demand (the
// first time or again), and answering a question the user typed from the knowledge base,
// with the error of the last typed one. Either way the list shown is the questions engine's
// afterwards. Main thread only; the answers are awaited.
class QuestionsControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString questionsError READ questionsErrorText NOTIFY questionsErrorChanged)

public:
    QuestionsControl(Services& services, NotesControl& notes, QObject* parent = nullptr);

    // What a typed question waits for first: the local search model, so that the knowledge
    // base is searched by meaning too; whether it is loaded. Without one the search has its
    // words alone.
    void setSearchModelLoader(std::function<QCoro::Task<bool>()> load) {
        loadSearchModel_ = std::move(load);
    }

    // Not cleared by a later success: it stays until the next typed question fails.
    const std::optional<QString>& questionsError() const { return questionsError_; }
    QString questionsErrorText() const { return questionsError_.value_or(QString()); }

    QCoro::Task<> answerQuestion(quint32 id);
    QCoro::Task<> askQuestion(QString question);

signals:
    void questionsErrorChanged();

private:
    Services& services_;
    NotesControl& notes_;
    std::function<QCoro::Task<bool>()> loadSearchModel_;
    std::optional<QString> questionsError_;
};

} // namespace corvela

#pragma once

#include "async/MainTask.h"
#include "workspace/screens/CopyFeedback.h"
#include "workspace/screens/QaListModel.h"

#include "questions/QaItem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The live questions panel: the questions the controller publishes with their answers, the
// count, answer all, copy all, the AI banner and the questions' error line, the empty state
// with its hint, and the ask row for a question typed to the knowledge base. Texts are in
// the interface language. Main thread only.
class QuestionsPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(corvela::QaListModel* items READ items CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    // "3 questions", empty without questions.
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    Q_PROPERTY(bool answerAllEnabled READ answerAllEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString answerAllText READ answerAllText NOTIFY languageChanged)
    Q_PROPERTY(QString answerText READ answerText NOTIFY languageChanged)
    Q_PROPERTY(QString reanswerHelp READ reanswerHelp NOTIFY languageChanged)
    Q_PROPERTY(QString manualHelp READ manualHelp NOTIFY languageChanged)
    Q_PROPERTY(QString liveBadge READ liveBadge NOTIFY languageChanged)
    Q_PROPERTY(QString quoteName READ quoteName NOTIFY languageChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString copyText READ copyText NOTIFY copiedChanged)
    // The AI banner's text, empty while it is not shown (the AI ready, or demo mode).
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY stateChanged)
    // "⚠️ <error>", empty without an error.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool aiAvailable READ aiAvailable NOTIFY stateChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY languageChanged)
    // The hint to add documents, empty while the knowledge base has files.
    Q_PROPERTY(QString hintText READ hintText NOTIFY stateChanged)
    Q_PROPERTY(QString askText READ askText WRITE setAskText NOTIFY askChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY askChanged)
    Q_PROPERTY(bool askEnabled READ askEnabled NOTIFY askChanged)
    Q_PROPERTY(QString askPlaceholder READ askPlaceholder NOTIFY languageChanged)
    Q_PROPERTY(QString askButtonText READ askButtonText NOTIFY languageChanged)

public:
    explicit QuestionsPanel(QObject* parent = nullptr);
    ~QuestionsPanel() override;

    Engine* engine() const;
    // Once: the controller whose questions the panel shows.
    void setEngine(Engine* engine);

    QaListModel* items() { return &items_; }
    int count() const { return items_.count(); }
    QString countText() const;
    bool answerAllEnabled() const;
    QString answerAllText() const;
    QString answerText() const;
    QString reanswerHelp() const;
    QString manualHelp() const;
    QString liveBadge() const;
    QString quoteName() const;
    bool copied() const { return copy_.copied(); }
    QString copyText() const;
    QString bannerText() const;
    QString errorText() const;
    bool aiAvailable() const;
    QString emptyText() const;
    QString hintText() const;
    QString askText() const { return askText_; }
    void setAskText(const QString& text);
    bool asking() const { return asking_; }
    bool askEnabled() const;
    QString askPlaceholder() const;
    QString askButtonText() const;

    // What copy all puts on the clipboard: each question numbered, its answer and its sources
    // line, then an empty line.
    [[nodiscard]] static QString copiedText(const std::vector<pelnor::QaItem>& items);
    // Whether the ask button may submit `text`: something other than blanks, where line
    // breaks count as something.
    [[nodiscard]] static bool askable(const QString& text);

    // Answers the question `id` now, or again.
    Q_INVOKABLE void answer(quint32 id);
    // Answers every pending and failed question at once.
    Q_INVOKABLE void answerAll();
    Q_INVOKABLE void copyAll();
    // Asks the knowledge base the typed question; nothing while one is being answered or
    // when it is blank.
    Q_INVOKABLE void submit();
    // What was said at `askedAt`: the controller publishes its quote.
    Q_INVOKABLE void showQuote(double askedAt);
    // Opens the knowledge-base file of source `source` of question `id` on the desktop;
    // nothing for a file that is not inside the knowledge base.
    Q_INVOKABLE void openSource(quint32 id, int source);

signals:
    void engineChanged();
    void stateChanged();
    void copiedChanged();
    void askChanged();
    void languageChanged();
    // The number of questions changed after the panel was first filled: the list scrolls to
    // its last row.
    void questionsAdded();

private:
    static QCoro::Task<> runAsk(QPointer<QuestionsPanel> self, QString question);
    void takeItems();

    QPointer<Engine> engine_;
    QaListModel items_;
    CopyFeedback copy_;
    QString askText_;
    bool asking_ = false;
    MainTask ask_;
    std::vector<MainTask> answers_;
};

} // namespace corvela

#pragma once

#include "async/MainTask.h"
#include "languages/Wording.h"
#include "teams/TeamsChat.h"
#include "teams/TeamsMessage.h"
#include "teams/screens/TeamsMessageListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace corvela {

class Engine;
class Teams;

// The chat picker's second page: a chat's written messages from the newest page on, earlier
// pages on request, and the one action, a reply drafted from the project's records, whose
// prompt holds the latest messages that fit the AI provider's budget. Made by the picker
// when a chat is picked, gone when the user goes back; its newest-page read stops with it,
// an earlier-page read runs to its end. Main thread only.
class TeamsChatPreview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat picker")
    Q_PROPERTY(QString title READ title CONSTANT)
    // "loading", "failure", "empty" or "list".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
    Q_PROPERTY(corvela::TeamsMessageListModel* messages READ messages CONSTANT)
    Q_PROPERTY(bool hasEarlier READ hasEarlier NOTIFY stateChanged)
    Q_PROPERTY(bool loadingEarlier READ loadingEarlier NOTIFY stateChanged)
    Q_PROPERTY(bool canDraft READ canDraft NOTIFY stateChanged)
    Q_PROPERTY(QString draftTitle READ draftTitle NOTIFY textsChanged)
    // Which messages go to the AI service; follows the list and the provider setting.
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)

public:
    TeamsChatPreview(Engine& engine, TeamsChat chat, QString project, QObject* parent = nullptr);
    ~TeamsChatPreview() override;

    QString title() const { return chat_.title; }
    QString state() const;
    // In the interface language at the call.
    QString failure() const { return failure_ ? failure_->text() : QString(); }
    TeamsMessageListModel* messages() { return &rows_; }
    bool hasEarlier() const { return earlier_.has_value(); }
    bool loadingEarlier() const { return loadingEarlier_; }
    bool canDraft() const { return !messages_.isEmpty(); }
    QString draftTitle() const;
    QString note() const;

    // The messages the draft would send, by the current budget.
    QList<TeamsMessage> replyMessages() const;

    // The load row's button: the page before the first message shown; silent on failure, and
    // the same page is read again on the next press.
    Q_INVOKABLE void loadEarlier();
    // The draft button: hands the prompt to `drafted`.
    Q_INVOKABLE void draft();

    // The reads; for a test to wait on.
    const MainTask& loadTask() const { return load_; }
    const MainTask& earlierTask() const { return earlierLoad_; }

signals:
    void stateChanged();
    void textsChanged();
    void noteChanged();
    void drafted(const QString& prompt);
    // The newest page is shown: the view scrolls to the last message.
    void scrollToEnd();
    // Earlier messages were inserted above `row`, the message that was first: the view
    // brings it back to the top.
    void keepInPlace(int row);

private:
    static QCoro::Task<> loadNewest(QPointer<TeamsChatPreview> self, Teams* teams, TeamsChat chat);
    static QCoro::Task<> readEarlier(QPointer<TeamsChatPreview> self, Teams* teams, TeamsChat chat,
                                     QString next);
    void showMessages();

    QPointer<Engine> engine_;
    TeamsChat chat_;
    QString project_;
    QList<TeamsMessage> messages_;
    std::optional<QString> earlier_;
    bool loadingEarlier_ = false;
    bool loading_ = true;
    std::optional<Wording> failure_;
    TeamsMessageListModel rows_;
    MainTask load_;
    MainTask earlierLoad_;
};

} // namespace corvela

#pragma once

#include "async/MainTask.h"
#include "languages/Wording.h"
#include "teams/TeamsChat.h"
#include "teams/screens/TeamsChatListModel.h"
#include "teams/screens/TeamsChatPreview.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;
class Teams;

// The sheet that a project's ask page opens to reply to a Teams chat: the signed-in user's
// chats in the order loaded, filtered by a search over what is loaded, further pages on
// request, the prompt to connect while no account is, and the preview of a picked chat,
// whose drafted prompt it hands on once before it closes. The first page loads when the
// picker starts and again whenever the connection is made or lost. Each opening of the sheet
// makes a new picker. Main thread only.
class TeamsChatPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(QString project READ project WRITE setProject NOTIFY engineChanged REQUIRED)
    // "connect", "loading", "failure" or "list".
    Q_PROPERTY(QString page READ page NOTIFY stateChanged)
    Q_PROPERTY(bool hasRegistration READ hasRegistration NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY stateChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The chats that the query keeps.
    Q_PROPERTY(corvela::TeamsChatListModel* chats READ chats CONSTANT)
    // The picked chat's preview; null while the list shows.
    Q_PROPERTY(corvela::TeamsChatPreview* preview READ preview NOTIFY previewChanged)
    // The setup wizard is open.
    Q_PROPERTY(bool settingUp READ settingUp NOTIFY stateChanged)

public:
    explicit TeamsChatPicker(QObject* parent = nullptr);
    ~TeamsChatPicker() override;

    Engine* engine() const;
    // Once: the controller whose Teams connection is read; the first load starts.
    void setEngine(Engine* engine);
    QString project() const { return project_; }
    // Once: the ask page's project, named in the draft button.
    void setProject(const QString& project);

    QString page() const;
    bool hasRegistration() const;
    bool busy() const;
    QString lastError() const;
    // In the interface language at the call.
    QString failure() const { return failure_ ? failure_->text() : QString(); }
    bool hasMore() const { return more_.has_value(); }
    bool loadingMore() const { return loadingMore_; }
    QString query() const { return query_; }
    void setQuery(const QString& query);
    TeamsChatListModel* chats() { return &rows_; }
    TeamsChatPreview* preview() const { return preview_.get(); }
    bool settingUp() const { return settingUp_; }

    // The chats of `chats` the query keeps, in their order: all for an empty query, else those
    // whose title or preview holds it, letter case ignored, marks not.
    [[nodiscard]] static QList<TeamsChat> filtered(const QList<TeamsChat>& chats,
                                                   const QString& query);

    // The connect prompt's buttons: the sign-in (with a registration) and the wizard.
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void openSetup();
    Q_INVOKABLE void setupClosed();
    // The load row's button; silent on failure, and the same page is read again on the next
    // press.
    Q_INVOKABLE void loadMore();
    // A chat row of the filtered list: its preview opens.
    Q_INVOKABLE void pick(int row);
    // Back from the preview to the list, as it was.
    Q_INVOKABLE void back();

    // The reads; for a test to wait on.
    const MainTask& loadTask() const { return load_; }
    const MainTask& moreTask() const { return moreLoad_; }

signals:
    void engineChanged();
    void stateChanged();
    void queryChanged();
    void previewChanged();
    // The preview's prompt, handed on once; `dismissed` follows at once.
    void drafted(const QString& prompt);
    // The sheet closes.
    void dismissed();

private:
    Teams* teams() const;
    void load();
    static QCoro::Task<> loadFirst(QPointer<TeamsChatPicker> self, Teams* teams,
                                   std::shared_ptr<CancellationToken> cancel);
    static QCoro::Task<> readMore(QPointer<TeamsChatPicker> self, Teams* teams, QString next,
                                  std::shared_ptr<CancellationToken> cancel);
    void showChats();

    QPointer<Engine> engine_;
    QString project_;
    QList<TeamsChat> chats_;
    std::optional<QString> more_;
    bool loadingMore_ = false;
    bool loading_ = false;
    std::optional<Wording> failure_;
    QString query_;
    bool settingUp_ = false;
    bool connected_ = false;
    TeamsChatListModel rows_;
    std::unique_ptr<TeamsChatPreview> preview_;
    MainTask load_;
    MainTask moreLoad_;
    MainTask signIn_;
};

} // namespace corvela

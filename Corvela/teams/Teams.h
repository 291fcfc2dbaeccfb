#pragma once

#include "async/CancellationToken.h"
#include "async/MainTask.h"
#include "runtime/Clock.h"
#include "runtime/LogSink.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "teams/TeamsAddresses.h"
#include "teams/TeamsChat.h"
#include "teams/TeamsConfig.h"
#include "teams/TeamsFailure.h"
#include "teams/TeamsMessage.h"
#include "teams/TeamsTokenReply.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace corvela {

class TeamsHttp;
class WebSignIn;

// The connection to Microsoft Teams, read-only: the app registration that the user entered,
// the Microsoft sign-in with its tokens, authenticated Graph requests and the reads of chats
// and messages. Every Teams view observes the one object that the application makes.
//
// The sign-in survives restarts as the secret-store entries "teams_account", "teams_user_id",
// "teams_token_issued" and "teams_refresh_token" (a forgotten sign-in leaves "-" in the last);
// the registration lives in the settings "teamsClientID" and "teamsTenantID". The access
// token lives in memory only. No token, code, verifier, state or ID ever reaches a log line.
//
// Everything runs on the main thread; the awaitable operations suspend while they wait for
// the network or the browser and touch the state only on the main thread. The object must
// outlive the tasks it started.
class Teams : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString account READ accountText NOTIFY accountChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
public:
    using Failure = TeamsFailure;
    template <class T> using Result = std::expected<T, TeamsFailure>;

    // The sign-in that survives restarts.
    struct Stored {
        QString refreshToken;
        // The name shown as `account`.
        QString account;
        // The Graph id of the signed-in user.
        QString userID;

        bool operator==(const Stored&) const = default;
    };

    // What the sign-in page sent back, and the redirect address it was sent to.
    struct Authorization {
        QString code;
        QUrl redirectUri;
    };

    // One page of a listing; `next` leads to the following page, absent on the last.
    struct ChatPage {
        QList<TeamsChat> chats;
        std::optional<QString> next;
    };
    struct MessagePage {
        // Oldest first; `next` leads to earlier messages.
        QList<TeamsMessage> messages;
        std::optional<QString> next;
    };

    // What the connection uses of the rest of the application.
    struct Services {
        Settings& settings;
        SecretStore& secrets;
        QNetworkAccessManager& network;
        WebSignIn& webSignIn;
        // Every wait and "now": token expiry, request time-outs, Retry-After pauses.
        std::shared_ptr<pelnor::Clock> clock;
        // Asks the settings sync to upload; called from a main-thread task of its own.
        std::function<void()> requestUpload;
        // The application log (appLogSink()) unless a test captures the lines.
        pelnor::LogSink log;
        // The sign-in file of earlier versions, moved into the secret store at start.
        QString legacyFilePath;
    };

    static constexpr std::chrono::seconds kRequestTimeout{60};
    static constexpr std::chrono::seconds kExpiryMargin{60};
    static constexpr std::chrono::seconds kLongestTokenLifetime{86'400};
    static constexpr std::chrono::seconds kRefreshTokenRewriteInterval{604'800};
    // An external browser reports no closed page; a sign-in left open ends as cancelled.
    static constexpr std::chrono::minutes kSignInTimeout{10};
    // A throttled Graph request is tried again after the service's Retry-After, this many
    // times, each pause at most kMaxRetryAfter.
    static constexpr int kThrottleRetries = 3;
    static constexpr std::chrono::seconds kMaxRetryAfter{120};
    static constexpr std::chrono::seconds kDefaultRetryAfter{5};

    // The redirect address to enter in the app registration ("Mobile and desktop
    // applications"); each sign-in adds the port of its own listener, which the identity
    // platform ignores for loopback addresses.
    static constexpr QLatin1StringView kRegisteredRedirectUri{"http://127.0.0.1/auth"};
    static const QString kScope;
    static const QString kProfileRequest;

    // Reads the registration and the stored sign-in, after moving the file of earlier
    // versions into the secret store. Makes no request.
    explicit Teams(Services services, QObject* parent = nullptr);
    ~Teams() override;

    // $XDG_DATA_HOME/Pelnor/teams.json, the sign-in file of earlier versions.
    static QString standardLegacyFilePath();

    // The signed-in account's name; absent when not signed in.
    std::optional<QString> account() const { return account_; }
    QString accountText() const { return account_.value_or(QString()); }
    // True while an interactive sign-in runs.
    bool busy() const { return busy_; }
    // The text of the last failed sign-in, in the interface language of the call.
    std::optional<QString> lastError() const {
        return lastError_ ? std::optional(lastError_->text()) : std::nullopt;
    }
    QString lastErrorText() const { return lastError_ ? lastError_->text() : QString(); }
    // The app registration; absent while no valid pair is saved.
    std::optional<TeamsConfig> config() const { return config_; }
    // Signed in and registered.
    bool connected() const { return account_ && config_; }

    // Sets the app registration from the IDs as entered (trimmed and lower-cased here);
    // invalid or unchanged IDs change nothing. Another registration than the current one
    // forgets a stored sign-in; when the secret store refuses that, the registration stays
    // as it was too.
    void setApp(const QString& clientID, const QString& tenantID);
    // Forgets the stored sign-in; the registration stays. False when the secret store
    // refused to forget the refresh token: then the sign-in is kept whole, still signed in,
    // and `lastError` says so ("[teams] sign-out refused by the secret store", level W).
    bool disconnect();
    // Brings `account` and `config` in line with the stored values, after the settings sync
    // applied values from another device. Writes and logs nothing.
    void reloadSignIn();
    std::optional<TeamsConfig> configFromDefaults() const;
    // A GUID, or a lower-case domain name of two or more labels.
    static bool isValidTenant(const QString& tenant);

    // Writes the four entries (absent: forgets the sign-in), asks for an upload and sets
    // `account`; false when the secret store refused an entry. Forgetting writes the refresh
    // token first: when the store refuses it nothing else is touched.
    bool storeSignIn(const std::optional<Stored>& stored);
    std::optional<Stored> loadStoredSignIn();

    // The interactive sign-in in the browser; does nothing while one runs or without a
    // registration. Never fails: a failure ends in `lastError`, a cancel in nothing.
    QCoro::Task<> signIn();
    // Ends an interactive sign-in that waits for the browser as cancelled (the user closed
    // the page or gave up); once the browser came back, the sign-in runs to its end.
    void cancelSignIn();

    // GET of a path below Graph v1.0 or of a Graph next link, with `token` or else the
    // current access token. Throttled requests (429) wait out Retry-After and go again; a 401
    // on a cached token renews the token once.
    QCoro::Task<Result<QJsonObject>> graphGET(QString pathOrLink,
                                              std::optional<QString> token = std::nullopt);
    // A valid access token, renewed with the stored refresh token when the cached one expired.
    QCoro::Task<Result<QString>> accessToken();
    // The browser part of the sign-in; `cancel` ends its wait for the browser.
    QCoro::Task<Result<Authorization>> authorize(TeamsConfig config, QString verifier,
                                                 QString state,
                                                 std::shared_ptr<CancellationToken> cancel);
    // POST of `form` (with "client_id" and "scope" added) to the token endpoint.
    QCoro::Task<Result<TeamsTokenReply>> requestToken(QMap<QString, QString> form);
    // The token endpoint's answer of HTTP `status`: the tokens, or the failure it says.
    static Result<TeamsTokenReply> tokenReply(int status, const QByteArray& reply);

    // Short hints for the common registration errors, else the cleaned description, else
    // the error code.
    static Wording failureText(const QString& error, const QString& description);
    // `byteCount` bytes of the system's secure random source as base64url without padding.
    static QString randomBase64URL(int byteCount);
    // The PKCE S256 challenge of `verifier`.
    static QString codeChallenge(const QString& verifier);

    // A page of the user's chats, newest first: the first page without `next`.
    QCoro::Task<Result<ChatPage>> listChats(std::optional<QString> next = std::nullopt);
    // A page of a chat's written messages: the newest without `next`.
    QCoro::Task<Result<MessagePage>> listMessages(TeamsChat chat,
                                                  std::optional<QString> next = std::nullopt);

    static QString chatTitle(const std::optional<QString>& topic, const QJsonArray& members,
                             const QString& me);
    static QList<TeamsMessage> parseMessages(const QJsonArray& rows);
    static std::optional<TeamsMessage> parseMessage(const QJsonObject& row);
    static QString htmlToText(const QString& html);
    // An ISO 8601 internet date-time with a time zone, with or without fractional seconds.
    static std::optional<QDateTime> parseDate(const QJsonValue& value);

signals:
    void accountChanged();
    void busyChanged();
    void lastErrorChanged();
    void configChanged();
    void connectedChanged();

private:
    struct Access {
        QString token;
        std::chrono::system_clock::time_point expiry;
    };

    void restoreSignIn();
    void moveLegacyFile();
    void setAccount(std::optional<QString> account);
    void setBusy(bool busy);
    void setLastError(std::optional<Wording> error);
    void setConfig(std::optional<TeamsConfig> config);
    bool forget();
    // The service addresses; a failure when the service setting holds an address that is
    // not taken, so that nothing is sent anywhere else instead.
    Result<TeamsAddresses> addresses();
    void log(pelnor::LogLevel level, const QString& message) const;
    std::chrono::system_clock::time_point now() const;
    void cacheAccess(const TeamsTokenReply& reply);

    QCoro::Task<> runSignIn(std::shared_ptr<CancellationToken> cancel);
    QCoro::Task<Result<Stored>> signInSteps(TeamsConfig config, QString verifier, QString state,
                                            std::shared_ptr<CancellationToken> cancel);
    QCoro::Task<Result<QJsonObject>> send(QUrl url, QString token);
    QCoro::Task<> fetchMissingMembers(QStringList chatIDs);
    std::optional<TeamsChat> chatSummary(const QJsonObject& row, const QString& me) const;

    Services services_;
    std::unique_ptr<TeamsHttp> http_;
    std::optional<QString> account_;
    bool busy_ = false;
    std::optional<Wording> lastError_;
    std::optional<TeamsConfig> config_;
    std::optional<Access> access_;
    MainTask signIn_;
    QMap<QString, QJsonArray> memberCache_;
    std::optional<QString> memberNext_;
    QString refusedServiceURL_;
};

} // namespace corvela

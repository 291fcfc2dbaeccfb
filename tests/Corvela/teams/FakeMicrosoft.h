#pragma once

#include "FakeClock.h"
#include "FakeHttpServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvela::test {

// The Microsoft identity platform and Microsoft Graph v1.0 on loopback, speaking their wire
// formats: the authorize page redirects with a code and the state, the token endpoint
// redeems a code once against its PKCE challenge and renews refresh tokens, and Graph checks
// every bearer token, pages its listings with absolute next links and answers errors in its
// "error" object. Access tokens expire on the test's clock after `tokenLifetime`.
class FakeMicrosoft {
public:
    static constexpr const char* kClientID = "a1b2c3d4-0000-4000-8000-00000000c11e";
    static constexpr const char* kTenantID = "7e7e7e7e-1111-4222-8333-444444444444";

    struct Chat {
        QJsonObject row;
        QJsonArray members;
        // Newest last; Graph hands them out newest first.
        QList<QJsonObject> messages;
        // Whether the members-expanded listing shows it.
        bool inMemberListing = true;
    };

    explicit FakeMicrosoft(std::shared_ptr<pelnor::test::FakeClock> clock);

    pelnor::test::FakeHttpServer server;
    QString base() const { return QString::fromStdString(server.url()); }

    // Identity platform.
    std::optional<QByteArray> authorizeError; // "error=…&error_description=…" for the redirect
    std::optional<QString> replayCode;        // redirect with this code instead of a new one
    bool omitRefreshToken = false;
    bool tokenOutage = false;               // the token endpoint answers an HTML error page
    std::optional<double> expiresIn = 3600; // none: "expires_in" left out
    bool rotateRefreshTokens = true;
    std::chrono::seconds tokenLifetime{3600}; // as Graph sees it
    // Refresh tokens stop working, as when the user's session was revoked.
    void revokeRefreshTokens();
    // Takes `token` as a refresh token issued earlier.
    void acceptRefreshToken(const QString& token);
    QString currentRefreshToken() const;
    QString lastCodeIssued() const;

    // Graph.
    QJsonObject profile{
        {"id", "u-me"}, {"displayName", "Ada Example"}, {"userPrincipalName", "ada@example.test"}};
    QList<Chat> chats;
    // Both expansions together are refused with 400, as some tenants do.
    bool refuseCombinedExpand = false;
    // Requests of the members-expanded listing (no $orderby) answered with 500 first.
    int failMemberListing = 0;
    // Statuses answered, one per request, before the real answers (e.g. 429 then 200).
    void throttle(int times, QByteArray retryAfter);
    // Wall-clock times (on the test's clock) at which Graph requests came in.
    QList<std::chrono::system_clock::time_point> graphTimes() const;

    // The requests of one kind.
    std::vector<pelnor::test::FakeHttpServer::Request> requests(const std::string& path) const;
    std::vector<pelnor::test::FakeHttpServer::Request> tokenRequests() const;
    std::vector<pelnor::test::FakeHttpServer::Request> graphRequests() const;

    // The decoded fields of a form or query.
    static QMap<QString, QString> fields(const std::string& encoded);

    std::string authorizePath() const;
    std::string tokenPath() const;

private:
    using Reply = pelnor::test::FakeHttpServer::Reply;
    using Request = pelnor::test::FakeHttpServer::Request;

    Reply authorize(const Request& request);
    Reply token(const Request& request);
    Reply graph(const Request& request);
    Reply issue();
    std::optional<Reply> checkBearer(const Request& request);
    Reply chatPage(const QMap<QString, QString>& query, bool members, bool preview,
                   bool memberListing);
    Reply messagePage(const Chat& chat, const QMap<QString, QString>& query);
    Reply page(const std::string& path, QJsonArray rows, int end, int total);

    std::shared_ptr<pelnor::test::FakeClock> clock_;
    mutable std::mutex mutex_;
    struct Code {
        QString challenge;
        QString redirectUri;
        bool used = false;
    };
    QMap<QString, Code> codes_;
    QSet<QString> refreshTokens_;
    QString currentRefresh_;
    QString lastCode_;
    QMap<QString, std::chrono::system_clock::time_point> accessTokens_; // token -> expiry
    int issued_ = 0;
    int throttles_ = 0;
    QByteArray retryAfter_;
    QList<std::chrono::system_clock::time_point> graphTimes_;
};

} // namespace corvela::test

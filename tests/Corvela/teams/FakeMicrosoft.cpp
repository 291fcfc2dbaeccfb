/*
 * Plays the identity platform and Graph on one fake HTTP server. authorize() issues a code tied to
 * a PKCE challenge, token() redeems that code or a refresh token through issue(), and graph()
 * serves profile, chats and messages to requests whose bearer token came from issue() and has not
 * expired by the fake clock. Handlers and accessors share codes, tokens and counters under mutex_.
 * Helpers that run with it held, such as issue() and checkBearer(), do not lock it themselves.
 */
#include "FakeMicrosoft.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace corvela::test {
namespace {

std::string json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

pelnor::test::FakeHttpServer::Reply error(int status, const QString& code, const QString& message) {
    return {.status = status,
            .body = json({{"error", QJsonObject{{"code", code}, {"message", message}}}})};
}

// Here "error" is the code itself, as OAuth defines it, while error() above nests an object under
// the same key for Graph. A client has to read the two differently.
pelnor::test::FakeHttpServer::Reply tokenError(const QString& code, const QString& description) {
    return {.status = 400, .body = json({{"error", code}, {"error_description", description}})};
}

// Keys stay as they are and values are encoded except for "$", "," and "/". The map is sorted by
// key, so $top=50 and $orderby "createdDateTime desc" always give
// "$orderby=createdDateTime%20desc&$top=50".
QString encodeQuery(const QMap<QString, QString>& query) {
    QStringList parts;
    for (auto it = query.begin(); it != query.end(); ++it) {
        parts.append(it.key() + u'=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(it.value(), "$,/")));
    }
    return parts.join(u'&');
}

} // namespace

// The handlers capture `this`, so the object must stay where it was built while the server can
// call them. Whatever is neither the authorize nor the token route goes to graph(), which also
// answers 404 for unknown paths.
FakeMicrosoft::FakeMicrosoft(std::shared_ptr<pelnor::test::FakeClock> clock)
    : clock_(std::move(clock)) {
    server.on("GET", authorizePath(), [this](const Request& r) { return authorize(r); });
    server.on("POST", tokenPath(), [this](const Request& r) { return token(r); });
    server.fallback([this](const Request& r) { return graph(r); });
}

// The tenant is part of the path, so a client set to another tenant misses this route.
std::string FakeMicrosoft::authorizePath() const {
    return std::string("/") + kTenantID + "/oauth2/v2.0/authorize";
}

std::string FakeMicrosoft::tokenPath() const {
    return std::string("/") + kTenantID + "/oauth2/v2.0/token";
}

// Reads both query strings and form bodies. Of a repeated key the last value stays.
QMap<QString, QString> FakeMicrosoft::fields(const std::string& encoded) {
    QMap<QString, QString> result;
    for (const QString& part : QString::fromStdString(encoded).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        auto decode = [](QString text) {
            // Plus signs are replaced before percent decoding so that an encoded plus survives:
            // "a+b%2Bc" becomes "a b+c".
            text.replace(u'+', u' ');
            return QUrl::fromPercentEncoding(text.toUtf8());
        };
        // Without "=" the index is -1; left(-1) returns the whole part, which becomes a key with a
        // null value.
        result.insert(decode(part.left(equals)),
                      equals < 0 ? QString() : decode(part.mid(equals + 1)));
    }
    return result;
}

// Access tokens already issued work until they expire; it is the next refresh that gets
// invalid_grant.
void FakeMicrosoft::revokeRefreshTokens() {
    std::lock_guard lock(mutex_);
    refreshTokens_.clear();
}

// The token also becomes the current one, so a refresh without rotation hands the same token back.
void FakeMicrosoft::acceptRefreshToken(const QString& token) {
    std::lock_guard lock(mutex_);
    refreshTokens_.insert(token);
    currentRefresh_ = token;
}

QString FakeMicrosoft::currentRefreshToken() const {
    std::lock_guard lock(mutex_);
    return currentRefresh_;
}

QString FakeMicrosoft::lastCodeIssued() const {
    std::lock_guard lock(mutex_);
    return lastCode_;
}

void FakeMicrosoft::throttle(int times, QByteArray retryAfter) {
    std::lock_guard lock(mutex_);
    throttles_ = times;
    retryAfter_ = std::move(retryAfter);
}

QList<std::chrono::system_clock::time_point> FakeMicrosoft::graphTimes() const {
    std::lock_guard lock(mutex_);
    return graphTimes_;
}

std::vector<pelnor::test::FakeHttpServer::Request>
FakeMicrosoft::requests(const std::string& path) const {
    std::vector<Request> matching;
    for (const Request& request : server.requests()) {
        if (request.path == path) {
            matching.push_back(request);
        }
    }
    return matching;
}

std::vector<pelnor::test::FakeHttpServer::Request> FakeMicrosoft::tokenRequests() const {
    return requests(tokenPath());
}

// Counts fewer requests than graphTimes() when some fell outside "/v1.0/", because graph() notes
// the time before it looks at the path.
std::vector<pelnor::test::FakeHttpServer::Request> FakeMicrosoft::graphRequests() const {
    std::vector<Request> matching;
    for (const Request& request : server.requests()) {
        if (request.path.starts_with("/v1.0/")) {
            matching.push_back(request);
        }
    }
    return matching;
}

FakeMicrosoft::Reply FakeMicrosoft::authorize(const Request& request) {
    const auto query = fields(request.query);
    const QUrl redirect(query.value("redirect_uri"));
    // Of the redirect only host and path are compared, so the app may listen on any port.
    if (query.value("client_id") != kClientID || query.value("response_type") != "code" ||
        redirect.host() != "127.0.0.1" || redirect.path() != "/auth" ||
        query.value("code_challenge_method") != "S256" || query.value("code_challenge").isEmpty()) {
        return {.status = 400,
                .body = "<html>bad authorize request</html>",
                .contentType = "text/html"};
    }
    std::lock_guard lock(mutex_);
    QByteArray result;
    // The text is put into the redirect as it is, in place of "code=...", so it must already be in
    // query form. The state follows in both cases.
    if (authorizeError) {
        result = *authorizeError;
    } else {
        // value_or() evaluates its argument even when a code is replayed, so issued_ advances
        // either way. A replayed code is not stored again: it keeps its first challenge and its
        // used mark, and token() refuses it once it has been redeemed.
        const QString code = replayCode.value_or(QStringLiteral("code-%1").arg(++issued_));
        if (!replayCode) {
            codes_.insert(code, Code{query.value("code_challenge"), query.value("redirect_uri")});
        }
        lastCode_ = code;
        result = "code=" + QUrl::toPercentEncoding(code);
    }
    const QString location = redirect.toString() + "?" + QString::fromLatin1(result) + "&state=" +
                             QString::fromLatin1(QUrl::toPercentEncoding(query.value("state")));
    return {.status = 302,
            .body = "<html>redirecting</html>",
            .contentType = "text/html",
            .headers = {{"Location", location.toStdString()}}};
}

FakeMicrosoft::Reply FakeMicrosoft::token(const Request& request) {
    // Comes before every other check and answers with HTML, so the client meets a failure whose
    // body is not JSON.
    if (tokenOutage) {
        return {
            .status = 503, .body = "<html>Service unavailable</html>", .contentType = "text/html"};
    }
    if (request.header("content-type") != "application/x-www-form-urlencoded") {
        return tokenError("invalid_request", "AADSTS900144: wrong content type");
    }
    const auto form = fields(request.body);
    if (form.value("client_id") != kClientID) {
        return tokenError("unauthorized_client", "AADSTS700016: Application not found");
    }
    // Checked for both grants, so a refresh has to ask for offline_access as well.
    if (!form.value("scope").split(' ').contains("offline_access")) {
        return tokenError("invalid_scope", "AADSTS70011: scope");
    }
    std::lock_guard lock(mutex_);
    const QString grant = form.value("grant_type");
    if (grant == "authorization_code") {
        auto code = codes_.find(form.value("code"));
        if (code == codes_.end() || code->used) {
            return tokenError("invalid_grant", "AADSTS54005: OAuth2 Authorization code was "
                                               "already redeemed. Trace ID: 0000");
        }
        // Marked before the verifier and the redirect are compared, so a failed attempt uses up
        // the code too.
        code->used = true;
        // PKCE's S256 method: the SHA-256 of the verifier in URL-safe base64 without padding, 43
        // characters for 32 bytes. Padding or the standard alphabet would break the comparison.
        const QString challenge = QString::fromLatin1(
            QCryptographicHash::hash(form.value("code_verifier").toUtf8(),
                                     QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (challenge != code->challenge) {
            return tokenError("invalid_grant", "AADSTS501481: The Code_Verifier does not match "
                                               "the code_challenge supplied in the authorization "
                                               "request for PKCE.");
        }
        // The whole string must equal the one sent to authorize(), port included.
        if (form.value("redirect_uri") != code->redirectUri) {
            return tokenError("invalid_grant", "AADSTS50011: The redirect URI does not match");
        }
        return issue();
    }
    // Using a refresh token does not remove it; older ones stay valid after a rotation until they
    // are revoked.
    if (grant == "refresh_token") {
        if (!refreshTokens_.contains(form.value("refresh_token"))) {
            return tokenError("invalid_grant", "AADSTS70000: The provided grant has expired due "
                                               "to it being revoked. Trace ID: 1234");
        }
        return issue();
    }
    return tokenError("unsupported_grant_type", "AADSTS70003");
}

// Called with mutex_ held. Codes and tokens share the counter, so a first sign-in gets code-1,
// then access-2 and refresh-2.
FakeMicrosoft::Reply FakeMicrosoft::issue() {
    ++issued_;
    const QString access = QStringLiteral("access-%1").arg(issued_);
    accessTokens_.insert(access, clock_->wall() + tokenLifetime);
    QJsonObject reply{
        {"token_type", "Bearer"}, {"access_token", access}, {"scope", "Chat.Read User.Read"}};
    // The announced lifetime is separate from tokenLifetime, which decides when checkBearer()
    // refuses the token, so a test can make the two disagree or leave the field out.
    if (expiresIn) {
        reply.insert("expires_in", *expiresIn);
    }
    if (!omitRefreshToken) {
        // Without rotation the current token is returned again; a new one is made only if there is
        // none yet.
        if (rotateRefreshTokens || currentRefresh_.isEmpty()) {
            currentRefresh_ = QStringLiteral("refresh-%1").arg(issued_);
            refreshTokens_.insert(currentRefresh_);
        }
        reply.insert("refresh_token", currentRefresh_);
    }
    return {.body = json(reply)};
}

// Returns the refusal, or nothing when the request may go on. The 7 is the length of "Bearer "; a
// shorter header gives an empty token and fails the prefix check.
std::optional<FakeMicrosoft::Reply> FakeMicrosoft::checkBearer(const Request& request) {
    const std::string header = request.header("authorization");
    const QString token = QString::fromStdString(header).mid(7);
    if (!header.starts_with("Bearer ") || !accessTokens_.contains(token)) {
        return error(401, "InvalidAuthenticationToken", "Access token validation failure.");
    }
    // The end of the lifetime is exclusive: at exactly the expiry time the token is already
    // refused.
    if (accessTokens_.value(token) <= clock_->wall()) {
        return error(401, "InvalidAuthenticationToken",
                     "Lifetime validation failed, the token is expired.");
    }
    return std::nullopt;
}

FakeMicrosoft::Reply FakeMicrosoft::graph(const Request& request) {
    std::lock_guard lock(mutex_);
    graphTimes_.append(clock_->wall());
    if (!request.path.starts_with("/v1.0/")) {
        return error(404, "NotFound", "no such path");
    }
    if (auto refused = checkBearer(request)) {
        return *refused;
    }
    // Follows the bearer check, so a request refused with 401 does not use up a throttle. After
    // throttle(2) two authorized requests get 429 and the third is served.
    if (throttles_ > 0) {
        --throttles_;
        Reply reply = error(429, "TooManyRequests", "Too many requests");
        if (!retryAfter_.isEmpty()) {
            reply.headers.emplace("Retry-After", retryAfter_.toStdString());
        }
        return reply;
    }
    const auto query = fields(request.query);
    if (request.path == "/v1.0/me") {
        return {.body = json(profile)};
    }
    if (request.path == "/v1.0/me/chats") {
        const QStringList expand = query.value("$expand").split(u',');
        if (refuseCombinedExpand && expand.contains("members") &&
            expand.contains("lastMessagePreview")) {
            return error(400, "BadRequest", "Only one $expand is supported.");
        }
        // A chat listing without $orderby counts as the member listing. It alone can be made to
        // fail, and it leaves out chats whose inMemberListing is false.
        const bool memberListing = !query.contains("$orderby");
        if (memberListing && failMemberListing > 0) {
            --failMemberListing;
            return error(500, "InternalServerError", "member listing failed");
        }
        return chatPage(query, expand.contains("members"), expand.contains("lastMessagePreview"),
                        memberListing);
    }
    for (const Chat& chat : chats) {
        if (request.path ==
            "/v1.0/chats/" + chat.row.value("id").toString().toStdString() + "/messages") {
            return messagePage(chat, query);
        }
    }
    return error(404, "NotFound", "Resource not found.");
}

// $skiptoken is simply the index of the first row in the filtered list. With 45 chats and no $top
// the pages start at 0, 20 and 40, and the last has no link. A $top above 50 is cut to 50.
FakeMicrosoft::Reply FakeMicrosoft::chatPage(const QMap<QString, QString>& query, bool members,
                                             bool preview, bool memberListing) {
    QList<const Chat*> listed;
    for (const Chat& chat : chats) {
        if (!memberListing || chat.inMemberListing) {
            listed.append(&chat);
        }
    }
    const int start = query.value("$skiptoken", "0").toInt();
    const int top = std::min(query.value("$top", "20").toInt(), 50);
    QJsonArray rows;
    int index = start;
    for (; index < listed.size() && index < start + top; ++index) {
        QJsonObject row = listed[index]->row;
        if (members) {
            row.insert("members", listed[index]->members);
        }
        if (!preview) {
            row.remove("lastMessagePreview");
        }
        rows.append(row);
    }
    QMap<QString, QString> next = query;
    // Replaces the old position and keeps the other options, so the following page has the same
    // expansion and size.
    next.insert("$skiptoken", QString::number(index));
    return page("/me/chats?" + encodeQuery(next).toStdString(), rows, index, listed.size());
}

// Messages are read from the back of the stored list, so the one added last comes first. Of 120
// messages the first page holds indexes 119 down to 70, and the link continues at 50. The link
// repeats $orderby and $top, without which the next request would get 400.
FakeMicrosoft::Reply FakeMicrosoft::messagePage(const Chat& chat,
                                                const QMap<QString, QString>& query) {
    if (query.value("$orderby") != "createdDateTime desc" || query.value("$top") != "50") {
        return error(400, "BadRequest", "unexpected query");
    }
    const int start = query.value("$skiptoken", "0").toInt();
    QJsonArray rows;
    int index = start;
    for (; index < chat.messages.size() && index < start + 50; ++index) {
        rows.append(chat.messages[chat.messages.size() - 1 - index]);
    }
    QMap<QString, QString> next = query;
    next.insert("$skiptoken", QString::number(index));
    return page("/chats/" + chat.row.value("id").toString().toStdString() + "/messages?" +
                    encodeQuery(next).toStdString(),
                rows, index, chat.messages.size());
}

// `end` is the index after the last row. The link is added only while rows remain, so a list that
// ends exactly at a page's end does not lead to an empty page.
FakeMicrosoft::Reply FakeMicrosoft::page(const std::string& path, QJsonArray rows, int end,
                                         int total) {
    QJsonObject body{{"@odata.context", "https://graph.microsoft.com/v1.0/$metadata"},
                     {"value", rows}};
    if (end < total) {
        body.insert("@odata.nextLink", base() + "/v1.0" + QString::fromStdString(path));
    }
    return {.body = json(body)};
}

} // namespace corvela::test

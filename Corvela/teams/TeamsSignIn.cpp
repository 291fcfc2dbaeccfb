// The network side of Teams: the interactive sign-in, the tokens and the Graph request.
#include "teams/Teams.h"

#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "languages/Graphemes.h"
#include "platform/websignin/WebSignIn.h"
#include "teams/TeamsHttp.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <cctype>

namespace corvela {
namespace {

// The step numbers in these texts are raw values of TeamsSetupSteps::Step: 2 is permissions here,
// 1 is registerApp in kRedirectText. Reordering the wizard means changing both languages of both
// texts.
const QString kConsentText = QStringLiteral(
    "管理员还没有批准这个应用读取聊天。请在应用注册的「API 权限」页点「代表组织授予管理员同意」"
    "（向导第 2 步）。 / An administrator has not approved this app reading chats yet. On the "
    "registration's API permissions page, choose Grant admin consent (step 2 of the guide).");
const QString kAccountText = QStringLiteral(
    "这个账号不属于注册这个应用的组织 / This account is not in the organization that registered "
    "the app");
const QString kAppText = QStringLiteral(
    "微软找不到这个应用或组织，请核对两个 ID / Microsoft cannot find this app or organization. "
    "Check the two IDs.");
const QString kRedirectText = QStringLiteral(
    "应用注册里的重定向 URI 不对，请按向导第 1 步核对 / The redirect URI in the registration "
    "does not match. Check it against step 1 of the guide.");
const QString kUnreadableAnswer = QStringLiteral("answer is not JSON");

// Builds a form body in the key order of the QMap. Values are percent-encoded because a bare "+"
// would be read back as a blank and "&" would end the field: "a+b&c" goes out as "a%2Bb%26c". Keys
// are written as they are, so they must be plain names.
QString encodeForm(const QMap<QString, QString>& form) {
    QStringList fields;
    for (auto it = form.begin(); it != form.end(); ++it) {
        fields.append(it.key() + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    }
    return fields.join(u'&');
}

// The description with "+" read as a blank and its percent-encoding undone; none when that
// encoding is broken (a "%" without two hex digits, or bytes that are not UTF-8).
std::optional<QString> percentDecoded(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Checked by hand because fromPercentEncoding reports no error. The length test comes first,
    // so a "%" in the last two bytes never reads past the end; the uchar casts keep bytes above
    // 127 from reaching isxdigit as negative numbers, which is undefined.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && (i + 2 >= bytes.size() || !std::isxdigit(uchar(bytes[i + 1])) ||
                                !std::isxdigit(uchar(bytes[i + 2])))) {
            return std::nullopt;
        }
    }
    const QByteArray decoded = QByteArray::fromPercentEncoding(bytes);
    // fromUtf8 would quietly put replacement characters for bad bytes, such as a lone %FF, so
    // validity is tested before it runs.
    if (!QUtf8StringView(decoded).isValidUtf8()) {
        return std::nullopt;
    }
    return QString::fromUtf8(decoded);
}

// An empty body, broken JSON and a top-level array all give none; callers need to handle only "an
// object" or "nothing readable".
std::optional<QJsonObject> jsonObject(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Retry-After as seconds or as an HTTP date; none when it says nothing usable.
std::optional<std::chrono::seconds> retryAfter(const QByteArray& header,
                                               std::chrono::system_clock::time_point now) {
    // "120" gives 120 seconds and "-5" gives none. Text that is no number, or one too large for 64
    // bits, is tried as a date; a date already past gives 0, so the caller retries without a real
    // wait.
    bool number = false;
    const qlonglong seconds = header.trimmed().toLongLong(&number);
    if (number) {
        return seconds >= 0 ? std::optional(std::chrono::seconds(seconds)) : std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(QString::fromLatin1(header), Qt::RFC2822Date);
    if (!date.isValid()) {
        return std::nullopt;
    }
    const auto until =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(date.toMSecsSinceEpoch()));
    return std::max(std::chrono::seconds(0),
                    std::chrono::duration_cast<std::chrono::seconds>(until - now));
}

} // namespace

// Sent both with the authorization page and with each token request. offline_access is what makes
// Microsoft issue a refresh token, and signInSteps fails when none comes back.
const QString Teams::kScope = QStringLiteral(
    "https://graph.microsoft.com/Chat.Read https://graph.microsoft.com/User.Read offline_access");
// The selected properties are the ones signInSteps reads for the stored account; a property read
// there must also be named here.
const QString Teams::kProfileRequest =
    QStringLiteral("/me?$select=id,displayName,userPrincipalName");

// Three bytes become four characters, so the 48 bytes asked for the verifier give 64 characters,
// inside the 43 to 128 that PKCE allows, and the 12 for the state give 16. The URL alphabet has no
// "+" or "/".
QString Teams::randomBase64URL(int byteCount) {
    QByteArray bytes(byteCount, Qt::Uninitialized);
    // QRandomGenerator::system() reads the operating system's secure source.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The S256 form of PKCE: the SHA-256 of the verifier's text, not of the random bytes behind it.
// The 32-byte hash always gives 43 characters, as PKCE wants no "=" padding.
QString Teams::codeChallenge(const QString& verifier) {
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Wording Teams::failureText(const QString& error, const QString& description) {
    QString plus = description;
    plus.replace(u'+', u' ');
    // When decoding fails the description is used as it came, pluses included: "100%+sure" becomes
    // "100% sure", whose "%" has no hex digits after it, so "100%+sure" is kept.
    const QString cleaned = percentDecoded(plus).value_or(description);
    const auto has = [&cleaned](const char* code) {
        return cleaned.contains(QLatin1StringView(code));
    };
    // The first matching row wins. Codes match as substrings, so a short code also matches longer
    // ones that begin with it, as AADSTS90002 does in AADSTS900023; check for such overlaps when
    // adding a code to another row.
    const QString* hint =
        has("AADSTS65001") || has("AADSTS90094") || error == u"consent_required" ? &kConsentText
        : has("AADSTS50020") || has("AADSTS90072")                               ? &kAccountText
        : has("AADSTS700016") || has("AADSTS90002") || has("AADSTS900023")       ? &kAppText
        : has("AADSTS50011")                                                     ? &kRedirectText
                                                                                 : nullptr;
    if (hint) {
        return Wording::of(*hint);
    }
    // Microsoft appends trace and correlation details after the readable sentence; "Bad request.
    // Trace ID: 7" is shown as "Bad request.". With no text left, the bare error code is shown
    // instead, so the wording is never blank unless that code is.
    const qsizetype trace = cleaned.indexOf(u"Trace ID");
    const QString head = (trace < 0 ? cleaned : cleaned.left(trace)).trimmed();
    return Wording::value(head.isEmpty() ? error : Graphemes::first(head, 240));
}

// Does nothing while another operation is busy or before an app registration is set. busy_ is
// raised before the task starts, so a second call during the sign-in returns at once; runSignIn
// lowers it. The task is held in signIn_ so that cancelSignIn can reach it.
QCoro::Task<> Teams::signIn() {
    if (busy_ || !config_) {
        co_return;
    }
    setBusy(true);
    setLastError(std::nullopt);
    signIn_ = MainTask::start(
        [this](std::shared_ptr<CancellationToken> cancel) { return runSignIn(std::move(cancel)); });
    (void)co_await awaitCore(signIn_.finished(), this);
}

QCoro::Task<> Teams::runSignIn(std::shared_ptr<CancellationToken> cancel) {
    // An external browser reports no closed page: a sign-in left open ends as cancelled.
    auto ended = std::make_shared<CancellationToken>();
    cancellableSleep(*services_.clock, kSignInTimeout, ended).then([cancel](const auto& late) {
        if (late && *late) {
            cancel->cancel();
        }
    });
    // The verifier and the state are drawn anew for each attempt, so an answer to an earlier
    // sign-in page does not fit this one.
    const Result<Stored> stored =
        co_await signInSteps(*config_, randomBase64URL(48), randomBase64URL(12), cancel);
    // The steps are over, whatever their result, so the timeout's sleep has nothing left to end.
    ended->cancel();
    if (stored) {
        storeSignIn(*stored);
        log(pelnor::LogLevel::Info, QStringLiteral("[teams] connected"));
    } else if (stored.error().kind == Failure::Kind::Cancelled) {
        // A cancelled sign-in, by the user or by the timeout, leaves the error that signIn cleared
        // empty: only real failures are shown.
        log(pelnor::LogLevel::Info, QStringLiteral("[teams] sign-in cancelled"));
    } else {
        setLastError(stored.error().wording());
        log(pelnor::LogLevel::Warn,
            QStringLiteral("[teams] sign-in failed: ") + stored.error().description());
    }
    setBusy(false);
}

// Only asks for the end: busy_ stays true until runSignIn has seen the cancellation and run to its
// last line.
void Teams::cancelSignIn() {
    signIn_.cancel();
}

// Runs the authorization code flow in order: the browser page yields a code, the code and the
// verifier buy tokens, and the access token fetches the profile. The first failure ends it.
// Nothing is written to the stored sign-in here; runSignIn does that once every step has
// succeeded. The strings are taken by value because the coroutine outlives the call's temporaries.
QCoro::Task<Teams::Result<Teams::Stored>>
Teams::signInSteps(TeamsConfig config, QString verifier, QString state,
                   std::shared_ptr<CancellationToken> cancel) {
    const auto authorization = co_await authorize(config, verifier, state, std::move(cancel));
    if (!authorization) {
        co_return std::unexpected(authorization.error());
    }
    // The redirect URI must repeat the one sent to the authorization page, and the verifier must
    // hash to the challenge sent there, or the token endpoint refuses the code.
    const auto reply = co_await requestToken({
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), authorization->code},
        {QStringLiteral("redirect_uri"), authorization->redirectUri.toString(QUrl::FullyEncoded)},
        {QStringLiteral("code_verifier"), verifier},
    });
    if (!reply) {
        co_return std::unexpected(reply.error());
    }
    cacheAccess(*reply);
    if (!reply->refreshToken) {
        co_return std::unexpected(Failure::signIn(Wording::of(
            QStringLiteral("微软没有返回可续期的登录 / Microsoft returned no refresh token"))));
    }
    // The token is passed explicitly, which also turns off graphGET's renewal on a 401: this
    // sign-in is not stored yet, so a renewal would have to use whatever older one is.
    const auto profile = co_await graphGET(kProfileRequest, reply->accessToken);
    if (!profile) {
        co_return std::unexpected(profile.error());
    }
    // A display name that is absent or null falls back to the principal name, then to a fixed
    // "Teams".
    const QJsonValue name = profile->value(u"displayName");
    const QJsonValue principal = profile->value(u"userPrincipalName");
    const QString account = name.isString()        ? name.toString()
                            : principal.isString() ? principal.toString()
                                                   : QStringLiteral("Teams");
    co_return Stored{*reply->refreshToken, account, profile->value(u"id").toString()};
}

QCoro::Task<Teams::Result<Teams::Authorization>>
Teams::authorize(TeamsConfig config, QString verifier, QString state,
                 std::shared_ptr<CancellationToken> cancel) {
    const auto addressed = addresses();
    if (!addressed) {
        co_return std::unexpected(addressed.error());
    }
    const QUrl endpoint = addressed->authorize(config.tenantID);
    const QString challenge = codeChallenge(verifier);
    QUrl redirectUri;
    // authenticate calls this with the redirect address it will use, and the address is kept for
    // the token request. The captures are references into this coroutine's frame, which stays
    // alive while authenticate is awaited.
    auto page = [&](const QUrl& redirect) {
        redirectUri = redirect;
        // The challenge ties the code to our verifier without showing the verifier to the browser,
        // and the state comes back in the callback. select_account asks Microsoft for the account
        // picker even when the browser already has a session.
        const std::pair<const char*, QString> items[] = {
            {"client_id", config.clientID},
            {"response_type", QStringLiteral("code")},
            {"redirect_uri", redirect.toString(QUrl::FullyEncoded)},
            {"response_mode", QStringLiteral("query")},
            {"scope", kScope},
            {"code_challenge", challenge},
            {"code_challenge_method", QStringLiteral("S256")},
            {"state", state},
            {"prompt", QStringLiteral("select_account")},
        };
        QByteArray query;
        for (const auto& [name, value] : items) {
            query += (query.isEmpty() ? "" : "&") + QByteArray(name) + '=' +
                     QUrl::toPercentEncoding(value);
        }
        // The query is already encoded, with the scope's blanks as %20 and its slashes as %2F;
        // fromEncoded takes it as it stands, where building from plain text could leave characters
        // unescaped.
        return QUrl::fromEncoded(endpoint.toEncoded() + '?' + query, QUrl::StrictMode);
    };
    const auto callback = co_await services_.webSignIn.authenticate(page, state, std::move(cancel));
    if (!callback) {
        if (callback.error() == WebSignInError::Cancelled) {
            co_return std::unexpected(Failure::cancelled());
        }
        co_return std::unexpected(Failure::signIn(Wording::of(
            QStringLiteral("无法打开登录页面 / The sign-in page could not be opened"))));
    }
    const QUrlQuery query(*callback);
    if (query.hasQueryItem(QStringLiteral("error"))) {
        co_return std::unexpected(Failure::signIn(failureText(
            query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded),
            query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded))));
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // A callback counts only with our own state and a code; a missing item would otherwise read as
    // an empty string, hence the hasQueryItem tests.
    if (query.hasQueryItem(QStringLiteral("state")) &&
        query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state &&
        query.hasQueryItem(QStringLiteral("code"))) {
        co_return Authorization{code, redirectUri};
    }
    co_return std::unexpected(Failure::signIn(
        Wording::of(QStringLiteral("登录没有完成 / The sign-in did not complete"))));
}

// Callers give only the grant's own fields; the client ID and scope are added here and would
// replace entries of the same name. No client secret is sent: the app is a public client that
// relies on PKCE.
QCoro::Task<Teams::Result<TeamsTokenReply>> Teams::requestToken(QMap<QString, QString> form) {
    if (!config_) {
        co_return std::unexpected(Failure::notConnected());
    }
    const auto addressed = addresses();
    if (!addressed) {
        co_return std::unexpected(addressed.error());
    }
    const QUrl endpoint = addressed->token(config_->tenantID);
    if (!endpoint.isValid()) {
        co_return std::unexpected(Failure::notConnected());
    }
    form.insert(QStringLiteral("client_id"), config_->clientID);
    form.insert(QStringLiteral("scope"), kScope);
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    const auto answer =
        co_await http_->send(request, "POST", encodeForm(form).toUtf8(), kRequestTimeout);
    // Only a request without any answer ends here. An HTTP error status goes on to tokenReply,
    // since OAuth refusals arrive as a JSON body with such a status.
    if (!answer) {
        co_return std::unexpected(Failure::transportFailed(answer.error()));
    }
    co_return tokenReply(answer->status, answer->body);
}

// Success needs both status 200 and a string access_token; a 200 without one takes the error path
// with the code "token". An unreadable body is a sign-in failure, not a refusal, so a gateway's
// HTML page during a renewal does not disconnect the account.
Teams::Result<TeamsTokenReply> Teams::tokenReply(int status, const QByteArray& reply) {
    const std::optional<QJsonObject> parsed = jsonObject(reply);
    if (!parsed) {
        return std::unexpected(Failure::signIn(Wording::pair(
            QStringLiteral("微软的登录服务回答了无法读取的内容 (HTTP %@)"),
            QStringLiteral("The Microsoft sign-in service sent an answer that could not be read "
                           "(HTTP %@)"),
            {QString::number(status)})));
    }
    const QJsonObject& body = *parsed;
    const QJsonValue access = body.value(u"access_token");
    if (status == 200 && access.isString()) {
        const QJsonValue refresh = body.value(u"refresh_token");
        const QJsonValue expires = body.value(u"expires_in");
        return TeamsTokenReply{access.toString(),
                               refresh.isString() ? std::optional(refresh.toString())
                                                  : std::nullopt,
                               expires.isDouble() ? expires.toDouble() : 3600.0};
    }
    const QJsonValue error = body.value(u"error");
    const QJsonValue description = body.value(u"error_description");
    const QString code = error.isString() ? error.toString() : QStringLiteral("token");
    Wording message =
        failureText(code, description.isString() ? description.toString() : QString());
    // Refused is the kind on which accessToken disconnects, so it is kept for answers that only a
    // new interactive sign-in can mend. Other codes leave the stored sign-in alone.
    if (code == u"invalid_grant" || code == u"interaction_required") {
        return std::unexpected(Failure::refused(std::move(message)));
    }
    return std::unexpected(Failure::signIn(std::move(message)));
}

// The stored expiry lies kExpiryMargin before the real one: a token received at 10:00 with 3600
// seconds counts as expired at 11:00 less the margin. A negative lifetime is taken as 0.
void Teams::cacheAccess(const TeamsTokenReply& reply) {
    // The reply's lifetime is believed up to a day: a larger one would not fit the clock's
    // count, and a token the service ends earlier is renewed when Graph refuses it.
    const double seconds =
        std::clamp(reply.expiresIn, 0.0, static_cast<double>(kLongestTokenLifetime.count()));
    const auto lifetime = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(seconds));
    access_ = Access{reply.accessToken, now() + lifetime - kExpiryMargin};
}

// Hands out the cached token until its expiry, then redeems the stored refresh token. The stored
// sign-in is read again after the network wait, because other code on this object can run
// meanwhile.
QCoro::Task<Teams::Result<QString>> Teams::accessToken() {
    if (access_ && access_->expiry > now()) {
        // A copy: QCoro's co_return of a value of another type moves from an lvalue.
        co_return QString(access_->token);
    }
    const std::optional<Stored> stored = config_ ? loadStoredSignIn() : std::nullopt;
    if (!stored) {
        co_return std::unexpected(Failure::notConnected());
    }
    const auto reply = co_await requestToken({
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), stored->refreshToken},
    });
    // Signed out, or in as someone else, while the renewal was on its way: its token belongs
    // to nobody now, and storing its refresh token would bring the old sign-in back.
    const std::optional<Stored> current = config_ ? loadStoredSignIn() : std::nullopt;
    if (!current || current->account != stored->account || current->userID != stored->userID) {
        co_return std::unexpected(Failure::notConnected());
    }
    // Looked at only after the account check, so a refusal of one account's token cannot
    // disconnect another that signed in during the wait. Errors other than a refusal, such as a
    // lost network, keep the sign-in for a later try.
    if (!reply) {
        if (reply.error().kind == Failure::Kind::Refused) {
            log(pelnor::LogLevel::Warn, QStringLiteral("[teams] the sign-in is no longer valid: ") +
                                            reply.error().message.text());
            disconnect();
            co_return std::unexpected(Failure::notConnected());
        }
        co_return std::unexpected(reply.error());
    }
    cacheAccess(*reply);
    // Microsoft may send a new refresh token with each renewal while the old one stays usable, so
    // the store is rewritten only once the saved one is older than the interval. An issue time
    // that does not parse reads as 0, an age counted from 1970.
    if (reply->refreshToken && *reply->refreshToken != stored->refreshToken) {
        const qint64 issued =
            services_.secrets.value(QStringLiteral("teams_token_issued")).toLongLong();
        const auto age =
            std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()) -
            std::chrono::seconds(issued);
        if (age > kRefreshTokenRewriteInterval) {
            storeSignIn(Stored{*reply->refreshToken, stored->account, stored->userID});
        }
    }
    co_return QString(reply->accessToken);
}

// Fetches one Graph object. Without `token` it uses the signed-in account's own and may renew it
// once; with `token` a 401 is final. An address that graph() turns down fails with status 0 before
// any token is fetched or request sent.
QCoro::Task<Teams::Result<QJsonObject>> Teams::graphGET(QString pathOrLink,
                                                        std::optional<QString> token) {
    const auto addressed = addresses();
    if (!addressed) {
        co_return std::unexpected(addressed.error());
    }
    const auto url = addressed->graph(pathOrLink);
    if (!url) {
        co_return std::unexpected(Failure::http(0, url.error()));
    }
    QString bearer;
    if (token) {
        bearer = *token;
    } else {
        const auto current = co_await accessToken();
        if (!current) {
            co_return std::unexpected(current.error());
        }
        bearer = *current;
    }
    // Both limits span the whole loop: a renewal does not reset the throttle count, and a
    // throttled retry does not allow a second renewal, so the loop ends.
    bool renewed = false;
    for (int throttled = 0;;) {
        QNetworkRequest request(*url);
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        request.setRawHeader("Accept", "application/json");
        const auto answer = co_await http_->send(request, "GET", {}, kRequestTimeout);
        if (!answer) {
            co_return std::unexpected(Failure::transportFailed(answer.error()));
        }
        const std::optional<QJsonObject> body = jsonObject(answer->body);
        if (answer->status == 200) {
            if (!body) {
                co_return std::unexpected(Failure::http(200, kUnreadableAnswer));
            }
            co_return *body;
        }
        // A wait above kMaxRetryAfter is not shortened: the 429 falls through and is returned as
        // the failure, as it is once the retries are used up.
        if (answer->status == 429 && throttled < kThrottleRetries) {
            const auto wait = retryAfter(answer->retryAfter, now()).value_or(kDefaultRetryAfter);
            if (wait <= kMaxRetryAfter) {
                ++throttled;
                (void)co_await awaitCore(services_.clock->sleep(wait), this);
                continue;
            }
        }
        if (answer->status == 401 && !token && !renewed) {
            // The service holds the cached token expired before its time: renew it once.
            renewed = true;
            // Without this reset accessToken would hand back the very token Graph has just
            // refused, as its noted expiry has not passed.
            access_.reset();
            const auto fresh = co_await accessToken();
            if (!fresh) {
                co_return std::unexpected(fresh.error());
            }
            bearer = *fresh;
            continue;
        }
        // Graph puts its reason in error.message. A body that is JSON but lacks it gives an empty
        // detail, and the status alone tells the failure.
        const QJsonValue message = body ? body->value(u"error").toObject().value(u"message")
                                        : QJsonValue(kUnreadableAnswer);
        co_return std::unexpected(Failure::http(
            answer->status,
            message.isString() ? Graphemes::first(message.toString(), 200) : QString()));
    }
}

} // namespace corvela

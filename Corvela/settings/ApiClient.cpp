/*
 * Lists an endpoint's models and sends a small test message, turning each HTTP outcome into a
 * value or a readable error. Both calls take the same path: trim the endpoint and append a route,
 * stop if a key would travel in clear, set the provider's headers, go through exchange(), then
 * sort the status code. exchange() handles transport failures and missing statuses, so the callers
 * only sort statuses that a server sent. The verification signature trims the endpoint as the
 * requests do, so spellings that lead to the same URL share one signature.
 */
#include "settings/ApiClient.h"

#include "settings/AiConsent.h"
#include "settings/HttpExchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QUrl>

namespace corvela {
namespace {

const QString kInvalidEndpoint = QStringLiteral("无效的地址 / invalid endpoint URL");

ApiError authError(int status) {
    return {QStringLiteral("API Key 无效或无权限 (HTTP %1) / invalid API key").arg(status), true};
}

// `keep` counts bytes, so the cut can fall inside a character; utf8Prefix() drops the broken tail.
// If the kept part is not valid UTF-8, the message carries the status alone.
ApiError statusError(int status, const QByteArray& body, qsizetype keep) {
    return {QStringLiteral("HTTP %1 %2").arg(status).arg(ApiClient::utf8Prefix(body.left(keep))),
            false};
}

// A key sent in clear to a host outside this machine and the local network could be read
// on the way; such a request is not made at all.
std::optional<ApiError> refusePlainKey(const QUrl& url, const std::optional<QString>& key) {
    // A blank key counts as none, so a request without a key may use plain http to any host.
    const bool hasKey = key && !key->trimmed().isEmpty();
    if (hasKey && url.scheme().compare(u"http", Qt::CaseInsensitive) == 0 &&
        !AiConsent::isLocalNetworkHost(url.host())) {
        // The host goes in the tail, so that the text itself stays a row of the translations.
        return ApiError{QStringLiteral("不会用未加密的 http 发送 API Key，请改用 https / "
                                       "the API key is not sent over plain http, use https: ") +
                            url.host(),
                        false};
    }
    return std::nullopt;
}

} // namespace

ApiClient::ApiClient(QNetworkAccessManager& network, std::shared_ptr<pelnor::Clock> clock)
    : network_(network), clock_(std::move(clock)) {}

// Strips outer whitespace first and then slashes at both ends, so that appending "/models" never
// doubles a slash: " host/v1// " becomes "host/v1". Text made only of slashes becomes empty.
QString ApiClient::trimmedEndpoint(const QString& endpoint) {
    QString text = endpoint.trimmed();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u'/') {
        ++start;
    }
    while (end > start && text[end - 1] == u'/') {
        --end;
    }
    return text.mid(start, end - start);
}

QString ApiClient::utf8Prefix(const QByteArray& bytes) {
    qsizetype end = bytes.size();
    // Step back over a multi-byte character that the cut left incomplete.
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue; // a continuation byte: keep looking for the lead byte
        }
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back) {
            end = bytes.size() - back;
        }
        break;
    }
    const QByteArray kept = bytes.left(end);
    // Bytes that are invalid elsewhere give an empty string instead of replacement characters, so
    // callers must expect no text at all.
    if (!QUtf8StringView(kept).isValidUtf8()) {
        return {};
    }
    return QString::fromUtf8(kept);
}

void ApiClient::setAuthHeaders(QNetworkRequest& request, const std::optional<QString>& key,
                               const AiProvider& entry) {
    // Trimmed because a space or newline pasted along with the key would otherwise become part of
    // the header value.
    const QByteArray trimmed = key.value_or(QString()).trimmed().toUtf8();
    if (entry.anthropic) {
        request.setRawHeader("x-api-key", trimmed);
        request.setRawHeader("anthropic-version", "2026-10-21");
        return;
    }
    if (trimmed.isEmpty()) {
        return;
    }
    request.setRawHeader("Authorization", "Bearer " + trimmed);
    // This provider gets the key twice, as a bearer token and in a header of its own.
    if (entry.id == u"azure") {
        request.setRawHeader("api-key", trimmed);
    }
}

QCoro::Task<std::expected<ApiClient::Answer, ApiFailure>>
ApiClient::exchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                    std::chrono::seconds timeout) {
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::PreferNetwork);
    auto answer = co_await HttpExchange::send(network_, *clock_, std::move(request),
                                              std::move(verb), std::move(body), timeout);
    if (!answer) {
        co_return std::unexpected(answer.error());
    }
    // Status 0 means that no HTTP status arrived. It becomes an error here because the callers'
    // status checks would otherwise report it as "HTTP 0".
    if (answer->status == 0) {
        co_return std::unexpected(ApiError{QStringLiteral("无响应 / no HTTP response")});
    }
    co_return Answer{answer->status, std::move(answer->body)};
}

QCoro::Task<std::expected<QStringList, ApiFailure>>
ApiClient::listModels(QString endpoint, std::optional<QString> key, AiProvider entry) {
    const QUrl url(trimmedEndpoint(endpoint) + QStringLiteral("/models"), QUrl::StrictMode);
    // Validity alone is not enough: "box/v1/models" parses as a valid relative URL, yet it has
    // neither scheme nor host to connect to.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        co_return std::unexpected(ApiError{kInvalidEndpoint + QStringLiteral(": ") + endpoint});
    }
    // Checked before the request is built, so a refused key never gets as far as a header.
    if (auto refused = refusePlainKey(url, key)) {
        co_return std::unexpected(*refused);
    }
    QNetworkRequest request(url);
    setAuthHeaders(request, key, entry);
    auto answer = co_await exchange(request, "GET", {}, kListTimeout);
    if (!answer) {
        co_return std::unexpected(answer.error());
    }
    const int status = answer->status;
    if (status >= 200 && status <= 299) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer->body, &error);
        if (error.error != QJsonParseError::NoError) {
            co_return std::unexpected(ApiError{error.errorString()});
        }
        QStringList ids;
        // Qt's JSON accessors return empty values for missing or wrongly typed fields. An answer
        // without a "data" array therefore gives an empty list, not an error, and items without a
        // string id are skipped.
        for (const QJsonValue& item : document.object().value(u"data").toArray()) {
            const QJsonValue id = item.toObject().value(u"id");
            if (id.isString()) {
                ids.append(id.toString());
            }
        }
        co_return ids;
    }
    if (status == 401 || status == 403) {
        co_return std::unexpected(authError(status));
    }
    // These statuses are read as a server that offers no model listing, which need not stop it
    // from answering messages. The empty list lets testAndSave() go on to the test message, so
    // this check must stay ahead of the general error below.
    if (status == 404 || status == 405 || status == 501) {
        co_return QStringList{};
    }
    co_return std::unexpected(statusError(status, answer->body, 200));
}

QCoro::Task<std::expected<void, ApiFailure>> ApiClient::sendTestRequest(QString endpoint,
                                                                        std::optional<QString> key,
                                                                        QString model,
                                                                        AiProvider entry) {
    const QString path =
        entry.anthropic ? QStringLiteral("/messages") : QStringLiteral("/chat/completions");
    const QUrl url(trimmedEndpoint(endpoint) + path, QUrl::StrictMode);
    if (!url.isValid()) {
        co_return std::unexpected(ApiError{kInvalidEndpoint});
    }
    if (auto refused = refusePlainKey(url, key)) {
        co_return std::unexpected(*refused);
    }
    // Each name is worth one attempt. Providers with a single name get one request; the others try
    // max_completion_tokens first and fall back to max_tokens, so at most two requests are sent.
    const QStringList names = entry.anthropic ? QStringList{QStringLiteral("max_tokens")}
                                              : QStringList{QStringLiteral("max_completion_tokens"),
                                                            QStringLiteral("max_tokens")};
    const int tokens = entry.anthropic ? 16 : 5;
    for (qsizetype attempt = 0; attempt < names.size(); ++attempt) {
        const QString& name = names[attempt];
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        setAuthHeaders(request, key, entry);
        const QJsonObject body{
            {QStringLiteral("model"), model},
            {QStringLiteral("messages"),
             QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                    {QStringLiteral("content"), QStringLiteral("ping")}}}},
            {name, tokens}};
        auto answer = co_await exchange(
            request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact), kTestTimeout);
        if (!answer) {
            co_return std::unexpected(answer.error());
        }
        const int status = answer->status;
        if (status >= 200 && status <= 299) {
            co_return {};
        }
        // The retry needs a 400, the first parameter name, and that name within the first 300
        // bytes of the answer. A 400 that complains about max_completion_tokens leads to a second
        // attempt with max_tokens, while one that only mentions the model ends in the status
        // error. The second attempt cannot retry again, because its name no longer matches.
        const bool namesTheParameter =
            utf8Prefix(answer->body.left(300)).contains(u"max_completion_tokens");
        if (status == 400 && name == u"max_completion_tokens" && namesTheParameter) {
            continue;
        }
        if (status == 401 || status == 403) {
            co_return std::unexpected(authError(status));
        }
        // Unlike in listModels(), a 404 is a failure here, since the test depends on both the
        // route and the model. The model's name is added because either may be the cause.
        if (status == 404) {
            co_return std::unexpected(ApiError{
                QStringLiteral("模型或端点不存在 (HTTP 404) / model or endpoint not found: ") +
                model});
        }
        co_return std::unexpected(statusError(status, answer->body, 300));
    }
    co_return std::unexpected(ApiError{QStringLiteral("无响应 / no HTTP response")});
}

QString apiVerificationSignature(const QString& endpoint, const QString& key,
                                 const Settings& settings) {
    // The newline keeps the two parts apart: without it, endpoint "ab" with key "c" would hash
    // like "a" with "bc". The hash is keyed with the settings' secret, so a stored signature
    // matches only under that same secret, and the settings hold a digest in place of the key.
    const QByteArray text = (ApiClient::trimmedEndpoint(endpoint) + u'\n' + key.trimmed()).toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text, settings.verificationSecret().value(),
                                         QCryptographicHash::Sha256)
            .toHex());
}

} // namespace corvela

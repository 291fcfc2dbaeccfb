#pragma once

#include "runtime/Clock.h"
#include "settings/AiProvider.h"
#include "settings/ApiError.h"

#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace corvela {

// The two small HTTP calls with which the application checks a language-model endpoint and
// its key itself: listing the endpoint's models and sending one tiny test request. They
// never follow a redirect (a 3xx is an error, so a key never travels to another host), and
// they refuse to send a key over plain http to a host outside this machine and the local
// network.
//
// Use on the thread of `network` (the main thread); the calls suspend, never block. Time-outs
// run on `clock`.
class ApiClient {
public:
    static constexpr std::chrono::seconds kListTimeout{10};
    static constexpr std::chrono::seconds kTestTimeout{20};

    ApiClient(QNetworkAccessManager& network, std::shared_ptr<pelnor::Clock> clock);

    // GET {endpoint}/models: the "id" of each element of the answer's "data" array; an empty
    // list when the endpoint has no model list (404, 405, 501) or answers another shape.
    QCoro::Task<std::expected<QStringList, ApiFailure>>
    listModels(QString endpoint, std::optional<QString> key, AiProvider entry);

    // POST {endpoint}/chat/completions (or /messages) with "ping" and a tiny token limit,
    // naming the limit "max_completion_tokens" and, when the endpoint refuses that name,
    // "max_tokens". Succeeds on any 2xx answer.
    QCoro::Task<std::expected<void, ApiFailure>>
    sendTestRequest(QString endpoint, std::optional<QString> key, QString model, AiProvider entry);

    // The authentication headers of `entry` for `key` (trimmed; absent counts as empty).
    static void setAuthHeaders(QNetworkRequest& request, const std::optional<QString>& key,
                               const AiProvider& entry);

    // The endpoint trimmed of white space, then of "/" at both ends.
    static QString trimmedEndpoint(const QString& endpoint);

    // The longest valid UTF-8 text at the start of `bytes`: a character cut at the end is
    // dropped; bytes that are not UTF-8 before that give "".
    static QString utf8Prefix(const QByteArray& bytes);

private:
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    QCoro::Task<std::expected<Answer, ApiFailure>> exchange(QNetworkRequest request,
                                                            QByteArray verb, QByteArray body,
                                                            std::chrono::seconds timeout);

    QNetworkAccessManager& network_;
    std::shared_ptr<pelnor::Clock> clock_;
};

// The verification signature of an endpoint and a key: the lower-case hex HMAC-SHA-256 of the
// trimmed endpoint, "\n" and the key trimmed of white space, keyed with this installation's
// verification secret (Settings::verificationSecret), so that a signature read elsewhere
// tells nothing about the key and one made elsewhere does not match here.
QString apiVerificationSignature(const QString& endpoint, const QString& key,
                                 const Settings& settings);

} // namespace corvela

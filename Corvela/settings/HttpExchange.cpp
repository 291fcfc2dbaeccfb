/*
 * Sends one request and turns its end into an Answer or a TransportError. send() starts the
 * request, arms a time limit on the clock and suspends until the reply finishes or is destroyed.
 * It then tests the outcomes in a fixed order: reply gone, timed out, HTTP status present, network
 * error.
 */
#include "settings/HttpExchange.h"

#include "async/CoreAwait.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <atomic>
#include <memory>

namespace corvela::HttpExchange {
namespace {

TransportError::Kind transportKind(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return TransportError::Kind::CannotConnect;
    case QNetworkReply::TimeoutError:
        return TransportError::Kind::Timeout;
    default:
        return TransportError::Kind::Other;
    }
}

} // namespace

QCoro::Task<std::expected<Answer, TransportError>>
send(QNetworkAccessManager& network, pelnor::Clock& clock, QNetworkRequest request, QByteArray verb,
     QByteArray body, std::chrono::seconds timeout) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply = network.sendCustomRequest(request, verb, body);
    // Shared with the timer callback, which can still run after this coroutine has returned and
    // its locals are gone.
    auto timedOut = std::make_shared<std::atomic<bool>>(false);
    clock.sleep(timeout).then([reply, timedOut](const auto&) {
        // Brings the abort to the application object's thread, whichever thread the clock calls
        // back on.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [reply, timedOut] {
                if (reply && reply->isRunning()) {
                    *timedOut = true;
                    // The flag has to be set before this call, since abort() emits finished() and
                    // so ends the wait.
                    reply->abort();
                }
            },
            Qt::QueuedConnection);
    });
    if (reply->isRunning()) {
        // Ends on the answer, and also when the reply goes with its network manager, which
        // would otherwise leave this request waiting for good.
        pelnor::Promise<void> ended;
        QObject::connect(reply.data(), &QNetworkReply::finished, reply.data(),
                         [ended] { ended.set({}); });
        QObject::connect(reply.data(), &QObject::destroyed, [ended] { ended.set({}); });
        co_await awaitEnd(ended.future());
    }
    if (!reply) {
        co_return std::unexpected(TransportError{
            TransportError::Kind::Other, QStringLiteral("the request ended with its network")});
    }
    // Deletion waits for the event loop, so the reads below still find the reply.
    reply->deleteLater();
    // Tested before the status: an aborted reply may already have its headers, and would pass for
    // an answer with a cut body.
    if (*timedOut) {
        co_return std::unexpected(
            TransportError{TransportError::Kind::Timeout, QStringLiteral("request timed out")});
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status wins over reply->error(), because Qt also reports HTTP errors there: a 404 comes
    // back as an Answer with its body.
    if (status.isValid()) {
        co_return Answer{status.toInt(), reply->readAll(), reply->rawHeader("Retry-After")};
    }
    if (reply->error() != QNetworkReply::NoError) {
        co_return std::unexpected(
            TransportError{transportKind(reply->error()), reply->errorString()});
    }
    co_return Answer{};
}

} // namespace corvela::HttpExchange

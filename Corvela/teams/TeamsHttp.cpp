#include "teams/TeamsHttp.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <atomic>

namespace corvela {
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

TeamsHttp::TeamsHttp(QNetworkAccessManager& network, std::shared_ptr<pelnor::Clock> clock)
    : network_(network), clock_(std::move(clock)) {}

QCoro::Task<std::expected<TeamsHttp::Answer, TransportError>>
TeamsHttp::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                std::chrono::seconds timeout) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QPointer<QNetworkReply> reply = network_.sendCustomRequest(request, verb, body);
    auto timedOut = std::make_shared<std::atomic<bool>>(false);
    clock_->sleep(timeout).then([reply, timedOut](const auto&) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [reply, timedOut] {
                if (reply && reply->isRunning()) {
                    *timedOut = true;
                    reply->abort();
                }
            },
            Qt::QueuedConnection);
    });
    if (reply->isRunning()) {
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    }
    reply->deleteLater();
    if (*timedOut) {
        co_return std::unexpected(
            TransportError{TransportError::Kind::Timeout, QStringLiteral("request timed out")});
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        co_return Answer{status.toInt(), reply->readAll(), reply->rawHeader("Retry-After")};
    }
    co_return std::unexpected(TransportError{transportKind(reply->error()), reply->errorString()});
}

} // namespace corvela

/*
 * Sends one request through HttpExchange with the network cache bypassed, and turns an answer
 * without an HTTP status into an error.
 */
#include "teams/TeamsHttp.h"

namespace corvela {

TeamsHttp::TeamsHttp(QNetworkAccessManager& network, std::shared_ptr<pelnor::Clock> clock)
    : network_(network), clock_(std::move(clock)) {}

QCoro::Task<std::expected<TeamsHttp::Answer, TransportError>>
TeamsHttp::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                std::chrono::seconds timeout) {
    // Neither stores the answer nor reads a stored one, so chats and tokens stay out of a disk
    // cache.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    auto answer = co_await HttpExchange::send(network_, *clock_, std::move(request),
                                              std::move(verb), std::move(body), timeout);
    // Callers can therefore rely on a non-zero status in every answer they get.
    if (answer && answer->status == 0) {
        co_return std::unexpected(
            TransportError{TransportError::Kind::Other, QStringLiteral("no HTTP response")});
    }
    co_return answer;
}

} // namespace corvela

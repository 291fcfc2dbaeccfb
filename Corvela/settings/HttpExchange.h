#pragma once

#include "runtime/Clock.h"
#include "settings/ApiError.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>

#include <chrono>
#include <expected>

class QNetworkAccessManager;

namespace corvela {

// One HTTP exchange with a provider: a redirect is never followed, so that a key or a token
// in the request never reaches another host (a 3xx comes back as it is), and the request is
// aborted once `timeout` has passed on the clock. The caller sets the cache attributes.
// Main thread; the wait suspends.
namespace HttpExchange {

struct Answer {
    // 0 when the reply carried no HTTP status although the network reported no error.
    int status = 0;
    QByteArray body;
    // The Retry-After header as received; empty when absent.
    QByteArray retryAfter;
};

QCoro::Task<std::expected<Answer, TransportError>>
send(QNetworkAccessManager& network, pelnor::Clock& clock, QNetworkRequest request, QByteArray verb,
     QByteArray body, std::chrono::seconds timeout);

} // namespace HttpExchange
} // namespace corvela

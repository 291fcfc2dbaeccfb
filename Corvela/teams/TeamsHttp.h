#pragma once

#include "runtime/Clock.h"
#include "settings/ApiError.h"
#include "settings/HttpExchange.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>

#include <chrono>
#include <expected>
#include <memory>

class QNetworkAccessManager;

namespace corvela {

// One HTTP exchange of the Teams connection. A redirect is never followed, so that a token
// in the request's headers or body never reaches another host: a 3xx comes back as it is.
// Requests, headers and bodies are never logged. Main thread; the wait suspends.
class TeamsHttp {
public:
    using Answer = HttpExchange::Answer;

    TeamsHttp(QNetworkAccessManager& network, std::shared_ptr<pelnor::Clock> clock);

    // Sends `request` and waits for the whole answer, at most `timeout` on the clock.
    QCoro::Task<std::expected<Answer, TransportError>>
    send(QNetworkRequest request, QByteArray verb, QByteArray body, std::chrono::seconds timeout);

private:
    QNetworkAccessManager& network_;
    std::shared_ptr<pelnor::Clock> clock_;
};

} // namespace corvela

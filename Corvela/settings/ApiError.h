#pragma once

#include <QString>

#include <variant>

namespace corvela {

// An endpoint check that the endpoint (or the input) refused: a bilingual message, which is
// also the error's description, and whether the endpoint refused the key (HTTP 401 or 403).
struct ApiError {
    QString message;
    bool auth = false;

    bool operator==(const ApiError&) const = default;
};

// A request that never got an HTTP answer, with the network layer's own description.
struct TransportError {
    enum class Kind { CannotConnect, Timeout, Other };
    Kind kind = Kind::Other;
    QString description;

    bool operator==(const TransportError&) const = default;
};

// What an endpoint check can fail with.
using ApiFailure = std::variant<ApiError, TransportError>;

// The failure's description: the ApiError's message or the network layer's text.
QString describe(const ApiFailure& failure);

// The text shown for a failed check, bilingual and whole: "连不上服务器 / cannot connect" when
// no connection could be made, "超时 / timeout" when the answer took too long, else the
// description.
QString errorMessage(const ApiFailure& failure);

} // namespace corvela

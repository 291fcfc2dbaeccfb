/*
 * Turns a failed endpoint check into text, replacing the network layer's wording with a fixed
 * bilingual phrase for two of the transport kinds.
 */
#include "settings/ApiError.h"

namespace corvela {

QString describe(const ApiFailure& failure) {
    if (const auto* api = std::get_if<ApiError>(&failure)) {
        return api->message;
    }
    return std::get<TransportError>(failure).description;
}

QString errorMessage(const ApiFailure& failure) {
    if (const auto* transport = std::get_if<TransportError>(&failure)) {
        switch (transport->kind) {
        case TransportError::Kind::CannotConnect:
            return QStringLiteral("连不上服务器 / cannot connect");
        case TransportError::Kind::Timeout:
            return QStringLiteral("超时 / timeout");
        case TransportError::Kind::Other:
            // Leaves the switch so that these failures, like every ApiError, end in describe().
            break;
        }
    }
    return describe(failure);
}

} // namespace corvela

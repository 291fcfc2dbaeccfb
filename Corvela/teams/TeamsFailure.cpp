#include "teams/TeamsFailure.h"

#include "languages/L10n.h"

namespace corvela {

TeamsFailure TeamsFailure::http(int status, QString message) {
    return {.kind = Kind::Http, .status = status, .message = std::move(message)};
}

TeamsFailure TeamsFailure::signIn(QString message) {
    return {.kind = Kind::SignIn, .message = std::move(message)};
}

TeamsFailure TeamsFailure::refused(QString message) {
    return {.kind = Kind::Refused, .message = std::move(message)};
}

TeamsFailure TeamsFailure::notConnected() {
    return {.kind = Kind::NotConnected};
}

TeamsFailure TeamsFailure::transportFailed(TransportError error) {
    return {.kind = Kind::Transport, .transport = std::move(error)};
}

TeamsFailure TeamsFailure::cancelled() {
    return {.kind = Kind::Cancelled};
}

QString TeamsFailure::description() const {
    switch (kind) {
    case Kind::Http:
        return QStringLiteral("Microsoft %1: %2").arg(status).arg(message);
    case Kind::SignIn:
    case Kind::Refused:
        return message;
    case Kind::NotConnected:
        return L10n::text(QStringLiteral("还没有连接 Teams / Teams is not connected"));
    case Kind::Transport:
        return L10n::text(errorMessage(ApiFailure(transport)));
    case Kind::Cancelled:
        return L10n::text(QStringLiteral("登录已取消 / The sign-in was cancelled"));
    }
    return message;
}

} // namespace corvela

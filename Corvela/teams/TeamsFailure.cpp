/*
 * Makes the failures of the Teams operations, one factory for each kind, and words them for
 * display. Each factory sets only the fields its kind uses, and wording() picks the text by kind;
 * description() is that wording turned into text at once.
 */
#include "teams/TeamsFailure.h"

namespace corvela {

TeamsFailure TeamsFailure::http(int status, QString message) {
    return {.kind = Kind::Http, .status = status, .message = Wording::value(std::move(message))};
}

TeamsFailure TeamsFailure::signIn(Wording message) {
    return {.kind = Kind::SignIn, .message = std::move(message)};
}

TeamsFailure TeamsFailure::refused(Wording message) {
    return {.kind = Kind::Refused, .message = std::move(message)};
}

TeamsFailure TeamsFailure::notConnected() {
    return {.kind = Kind::NotConnected};
}

TeamsFailure TeamsFailure::transportFailed(TransportError error) {
    // `message` stays empty here; wording() takes the text from `transport`.
    return {.kind = Kind::Transport, .transport = std::move(error)};
}

TeamsFailure TeamsFailure::cancelled() {
    return {.kind = Kind::Cancelled};
}

QString TeamsFailure::description() const {
    return wording().text();
}

Wording TeamsFailure::wording() const {
    switch (kind) {
    case Kind::Http:
        // Status 404 with "Not found" reads "Microsoft 404: Not found". The message is filled in
        // last, so a "%1" inside it is left alone.
        return Wording::value(QStringLiteral("Microsoft %1: %2").arg(status).arg(message.text()));
    case Kind::SignIn:
    case Kind::Refused:
        return message;
    case Kind::NotConnected:
        return Wording::of(QStringLiteral("还没有连接 Teams / Teams is not connected"));
    case Kind::Transport:
        return Wording::of(errorMessage(ApiFailure(transport)));
    case Kind::Cancelled:
        return Wording::of(QStringLiteral("登录已取消 / The sign-in was cancelled"));
    }
    return message;
}

} // namespace corvela

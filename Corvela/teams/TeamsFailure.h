#pragma once

#include "languages/Wording.h"
#include "settings/ApiError.h"

#include <QString>

namespace corvela {

// The error of every Teams operation; description() is what the views show.
struct TeamsFailure {
    enum class Kind {
        // Microsoft answered with another status than the one expected; status 0 stands for
        // a request that was never sent or never reached an HTTP answer.
        Http,
        // A sign-in or token failure, `message` what it means, worded when shown.
        SignIn,
        // The token endpoint refused the refresh token ("invalid_grant" or
        // "interaction_required"); the sign-in is then forgotten.
        Refused,
        // There is no app registration or no stored sign-in.
        NotConnected,
        // The request never got an answer (`transport`).
        Transport,
        // The web sign-in was cancelled.
        Cancelled,
    };

    Kind kind = Kind::NotConnected;
    int status = 0;
    Wording message;
    TransportError transport;

    // Microsoft's own message, shown as it stands.
    static TeamsFailure http(int status, QString message);
    static TeamsFailure signIn(Wording message);
    static TeamsFailure refused(Wording message);
    static TeamsFailure notConnected();
    static TeamsFailure transportFailed(TransportError error);
    static TeamsFailure cancelled();

    // "Microsoft <status>: <message>" for Http, the message for SignIn and Refused, and the
    // localized "还没有连接 Teams / Teams is not connected" for NotConnected; for Transport the
    // localized text of the network error.
    QString description() const;
    // The same as what it means, for a view that shows it later and words it then.
    Wording wording() const;

    bool operator==(const TeamsFailure&) const = default;
};

} // namespace corvela

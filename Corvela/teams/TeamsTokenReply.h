#pragma once

#include <QString>

#include <optional>

namespace corvela {

// A token endpoint's answer to a code or refresh-token redemption.
struct TeamsTokenReply {
    QString accessToken;
    std::optional<QString> refreshToken;
    // The lifetime the identity platform gave ("expires_in"); 3600 when it gave no number.
    double expiresIn = 3600;
};

} // namespace corvela

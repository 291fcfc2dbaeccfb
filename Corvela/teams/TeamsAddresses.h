#pragma once

#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

namespace corvela {

// Where the Teams requests go: the Microsoft identity platform's public-cloud login host and
// Microsoft Graph v1.0. The setting kSetting, when it holds an address, puts both under that
// one base (its "/<tenant>/oauth2/v2.0/…" and "/v1.0/…"), for a test service; it is taken only
// over https, or over http to this computer, so that tokens never cross a network in clear.
struct TeamsAddresses {
    static constexpr QLatin1StringView kSetting{"teamsServiceURL"};

    // "https://login.microsoftonline.com", without a final "/".
    QUrl login;
    // "https://graph.microsoft.com/v1.0", without a final "/".
    QUrl graphRoot;

    // The public Microsoft services.
    static TeamsAddresses microsoft();
    // Both under `base`; none when `base` is not an https address, or an http address of
    // 127.0.0.1, ::1 or localhost, without query, fragment or user.
    static std::optional<TeamsAddresses> under(const QString& base);

    // login + "/" + tenant + "/oauth2/v2.0/authorize" (or "/token").
    QUrl authorize(const QString& tenant) const;
    QUrl token(const QString& tenant) const;

    // The address of a Graph request: a full link (it has a scheme) only when it points at
    // the Graph root's scheme, host and port, as an "@odata.nextLink" does; any other text is
    // a path below the root, percent-encoded where a URL fragment would need it. Fails with
    // "unexpected link" when the link points elsewhere and "bad address" when the address
    // cannot be built.
    std::expected<QUrl, QString> graph(const QString& pathOrLink) const;
};

} // namespace corvela

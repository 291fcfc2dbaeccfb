/*
 * Builds the URLs of sign-in and Graph requests from two roots, one for login and one for Graph.
 * microsoft() sets both to the public hosts, while under() derives both from one checked base.
 * authorize() and token() put a tenant path below the login root, and graph() turns a path or a
 * full link into a request address. The roots carry no final slash, because whatever is appended
 * starts with one.
 */
#include "teams/TeamsAddresses.h"

namespace corvela {
namespace {

// The characters a URL fragment may hold unescaped, beside letters and digits.
constexpr QByteArrayView kFragmentCharacters = "!$&'()*+,-./:;=?@_~";

QString withoutFinalSlash(QString text) {
    while (text.endsWith(u'/')) {
        text.chop(1);
    }
    return text;
}

bool isLoopback(const QString& host) {
    // QUrl::host() drops the brackets of an IPv6 address, so [::1] arrives here as "::1".
    return host == u"127.0.0.1" || host == u"::1" ||
           host.compare(u"localhost", Qt::CaseInsensitive) == 0;
}

bool hasScheme(const QString& text) {
    return text.startsWith(u"https://", Qt::CaseInsensitive) ||
           text.startsWith(u"http://", Qt::CaseInsensitive);
}

} // namespace

TeamsAddresses TeamsAddresses::microsoft() {
    return {QUrl(QStringLiteral("https://login.microsoftonline.com")),
            QUrl(QStringLiteral("https://graph.microsoft.com/v1.0"))};
}

std::optional<TeamsAddresses> TeamsAddresses::under(const QString& base) {
    const QString trimmed = withoutFinalSlash(base.trimmed());
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && !(scheme == u"http" && isLoopback(url.host()))) {
        return std::nullopt;
    }
    // A base ending in "/t/" gives a login root ending in "/t" and a Graph root ending in
    // "/t/v1.0".
    return TeamsAddresses{url, QUrl(trimmed + QStringLiteral("/v1.0"), QUrl::StrictMode)};
}

QUrl TeamsAddresses::authorize(const QString& tenant) const {
    return QUrl(login.toString() + u'/' + tenant + QStringLiteral("/oauth2/v2.0/authorize"),
                QUrl::StrictMode);
}

QUrl TeamsAddresses::token(const QString& tenant) const {
    return QUrl(login.toString() + u'/' + tenant + QStringLiteral("/oauth2/v2.0/token"),
                QUrl::StrictMode);
}

std::expected<QUrl, QString> TeamsAddresses::graph(const QString& pathOrLink) const {
    if (hasScheme(pathOrLink)) {
        const QUrl link(pathOrLink, QUrl::StrictMode);
        // An omitted port counts as the scheme's default, so a link with ":443" matches an https
        // root that names no port.
        if (!link.isValid() || link.scheme().toLower() != graphRoot.scheme() ||
            link.host().toLower() != graphRoot.host() ||
            link.port(link.scheme().toLower() == u"https" ? 443 : 80) !=
                graphRoot.port(graphRoot.scheme() == u"https" ? 443 : 80) ||
            !link.userInfo().isEmpty()) {
            return std::unexpected(QStringLiteral("unexpected link"));
        }
        return link;
    }
    // The text must be unencoded: a space becomes "%20", but a "%" becomes "%25", so an escaped
    // path would be escaped twice. "?", "&" and "=" stay, so a query written in the path still
    // works.
    const QByteArray encoded =
        pathOrLink.toUtf8().toPercentEncoding(kFragmentCharacters.toByteArray());
    const QUrl url = QUrl::fromEncoded(graphRoot.toEncoded() + encoded, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::unexpected(QStringLiteral("bad address"));
    }
    return url;
}

} // namespace corvela

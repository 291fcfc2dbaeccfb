#include "settings/AiConsent.h"

#include "settings/AppLog.h"

#include <QUrl>

namespace corvela {
namespace {

// A decimal integer with an optional sign, as the dotted-quad test reads its parts.
std::optional<long long> decimal(const QString& part) {
    bool ok = false;
    const long long value = part.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QString AiConsent::host(const QString& endpoint) {
    const QString trimmed = endpoint.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()) {
        return url.host().toLower();
    }
    return trimmed.toLower();
}

bool AiConsent::isLocalNetworkHost(const QString& rawHost) {
    QString host = rawHost.toLower();
    while (host.startsWith(u'[')) {
        host.remove(0, 1);
    }
    while (host.endsWith(u']')) {
        host.chop(1);
    }
    if (host.isEmpty()) {
        return false;
    }
    if (host == u"localhost" || host == u"::1" || host.endsWith(u".local") ||
        host.startsWith(u"fe80:")) {
        return true;
    }
    if (host.startsWith(u"fd") && host.contains(u':')) {
        return true;
    }
    const QStringList parts = host.split(u'.', Qt::KeepEmptyParts);
    if (parts.size() == 4) {
        std::optional<long long> numbers[4];
        bool allNumbers = true;
        for (int i = 0; i < 4; ++i) {
            numbers[i] = parts[i].isEmpty() ? std::nullopt : decimal(parts[i]);
            allNumbers = allNumbers && numbers[i].has_value();
        }
        if (allNumbers) {
            const long long first = *numbers[0];
            const long long second = *numbers[1];
            return first == 10 || first == 127 || (first == 172 && second >= 16 && second <= 31) ||
                   (first == 192 && second == 168) || (first == 169 && second == 254);
        }
    }
    if (host.contains(u'.')) {
        return false;
    }
    return !host.contains(u':');
}

AiConsent::State AiConsent::state(const std::optional<QString>& record, const QString& providerId,
                                  const QString& endpoint) {
    if (providerId == u"apple") {
        return NotNeeded;
    }
    const QString endpointHost = host(endpoint);
    if (isLocalNetworkHost(endpointHost)) {
        return NotNeeded;
    }
    if (!record) {
        return NotAsked;
    }
    if (*record == endpointHost) {
        return Allowed;
    }
    if (*record == u'!' + endpointHost) {
        return Refused;
    }
    return NotAsked;
}

bool AiConsent::consentAllows(const AiProvider& entry, const Settings& settings) {
    const State current = state(settings.text(AiProvider::consentKey(entry)), entry.id,
                                AiProvider::effectiveBaseUrl(entry, settings));
    return current == NotNeeded || current == Allowed;
}

void AiConsent::allow(const AiProvider& entry, const QString& endpoint, Settings& settings) {
    settings.setValue(AiProvider::consentKey(entry), host(endpoint));
    appLog(QStringLiteral("I"), QStringLiteral("[consent] allowed: ") + entry.id);
}

void AiConsent::refuse(const AiProvider& entry, const QString& endpoint, Settings& settings) {
    settings.setValue(AiProvider::consentKey(entry), u'!' + host(endpoint));
    appLog(QStringLiteral("I"), QStringLiteral("[consent] not allowed: ") + entry.id);
}

} // namespace corvela

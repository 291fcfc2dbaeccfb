/*
 * Decides whether text may go to an endpoint by comparing a stored record with the endpoint's
 * host, and asks the user when that does not settle it. state() holds the decision;
 * consentAllows() and request() feed it the stored record. The records that allow() and refuse()
 * write match what it compares because both sides pass the endpoint through host(). The question
 * flow shares one flag, which keeps a second question from opening over the first. The storefront
 * update is independent of all this and touches only its own setting.
 */
#include "settings/AiConsent.h"

#include "languages/L10n.h"
#include "languages/OnDeviceProvider.h"
#include "settings/AppLog.h"

#include <QUrl>

#include <unicode/locid.h>

namespace corvela {
namespace {

// A decimal integer with an optional sign, as the dotted-quad test reads its parts.
std::optional<long long> decimal(const QString& part) {
    bool ok = false;
    const long long value = part.toLongLong(&ok, 10);
    // toLongLong() returns 0 on failure, so only the flag tells the number "0" from text such as
    // "a".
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
    // Text that parses without a host still needs one stable form, since the result is both stored
    // as the record and compared with it later.
    return trimmed.toLower();
}

bool AiConsent::isLocalNetworkHost(const QString& rawHost) {
    QString host = rawHost.toLower();
    // Brackets around an IPv6 literal are stripped so that "[::1]" meets the same tests as "::1".
    while (host.startsWith(u'[')) {
        host.remove(0, 1);
    }
    while (host.endsWith(u']')) {
        host.chop(1);
    }
    // An empty host has neither dot nor colon and would pass the last test as a single-label name,
    // so it is turned away here.
    if (host.isEmpty()) {
        return false;
    }
    if (host == u"localhost" || host == u"::1" || host.endsWith(u".local") ||
        host.startsWith(u"fe80:")) {
        return true;
    }
    // The colon limits this to IPv6 literals: "fd12::1" matches, while a name such as "fd.example"
    // goes on to the dot test and is not local.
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
            // The first two numbers decide: 172.16 to 172.31 match, so 172.20 gives true and
            // 172.32 false. A host of four numbers gets its final answer here.
            return first == 10 || first == 127 || (first == 172 && second >= 16 && second <= 31) ||
                   (first == 192 && second == 168) || (first == 169 && second == 254);
        }
    }
    if (host.contains(u'.')) {
        return false;
    }
    // A colon left at this point belongs to an address outside the ranges above. Without one, the
    // host is a single label such as "nas" and counts as local.
    return !host.contains(u':');
}

AiConsent::State AiConsent::state(const std::optional<QString>& record, const QString& providerId,
                                  const QString& endpoint) {
    // Both exemptions come before the record is looked at, so a stored refusal has no effect on an
    // on-device provider or a local host.
    if (isOnDeviceProvider(providerId)) {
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
    // The mark keeps a refusal tied to its host: the record "!a" gives Refused for host "a" but
    // NotAsked for host "b".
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
    // A provider has one record, so an answer for a new host replaces the one given for the
    // previous host.
    settings.setValue(AiProvider::consentKey(entry), host(endpoint));
    appLog(QStringLiteral("I"), QStringLiteral("[consent] allowed: ") + entry.id);
}

void AiConsent::refuse(const AiProvider& entry, const QString& endpoint, Settings& settings) {
    settings.setValue(AiProvider::consentKey(entry), u'!' + host(endpoint));
    appLog(QStringLiteral("I"), QStringLiteral("[consent] not allowed: ") + entry.id);
}

namespace {

// Main-thread state: one consent question at a time.
bool alertShowing = false;

} // namespace

QCoro::Task<bool> AiConsent::request(AiProvider entry, QString endpoint, Settings& settings,
                                     ConsentAlert& alert) {
    const State current = state(settings.text(AiProvider::consentKey(entry)), entry.id, endpoint);
    if (current == NotNeeded || current == Allowed) {
        co_return true;
    }
    if (alertShowing) {
        co_return false;
    }
    // Raised before the suspension, because other requests can run on this thread while the alert
    // is open. It is lowered only after the answer is stored, so the next request already sees the
    // new record.
    alertShowing = true;
    const QString message =
        L10n::pair(QStringLiteral("允许把文字发给 %@ 吗？"),
                   QStringLiteral("Allow sending text to %@?"), {L10n::text(entry.name)});
    const bool allowed = co_await alert.showAlert(message, disclosureText(entry, host(endpoint)));
    if (allowed) {
        allow(entry, endpoint, settings);
    } else {
        refuse(entry, endpoint, settings);
    }
    alertShowing = false;
    co_return allowed;
}

QString AiConsent::disclosureText(const AiProvider& entry, const QString& endpointHost) {
    // The formats are converted to the interface script; the name as an argument is not.
    const QString lang = L10n::lang();
    QString appName = QStringLiteral("Corvela");
    if (lang == u"zh") {
        appName = QStringLiteral("会议助手");
    } else if (lang == u"zh-Hant" || lang == u"zh-HK") {
        appName = L10n::traditional(QStringLiteral("会议助手"));
    }
    // The placeholders are positional: 1 is the application, 2 the service and 3 the host. The
    // service appears more than once, so the order of the argument list must stay as it is in both
    // languages.
    return L10n::pair(
        QStringLiteral(
            "用这个服务时，%1$@会把这些内容发到 %2$@（%3$@）：字幕和会议记录的文字、你提的问题、"
            "回答要用到的知识库片段，以及你选来起草回复的 Teams 消息。录音和声音不会发送。"
            "这些内容由 %2$@ 按它自己的隐私政策处理。之后可以在设置里随时撤回。"),
        QStringLiteral("When you use this service, %1$@ sends this to %2$@ (%3$@): the text of "
                       "captions and meeting records, the questions you ask, the knowledge base "
                       "excerpts an answer needs, and the Teams messages you pick for a reply "
                       "draft. Audio is not sent. %2$@ handles this text under its own privacy "
                       "policy. You can withdraw this in Settings at any time."),
        {appName, L10n::text(entry.name), endpointHost});
}

bool AiConsent::updateStorefrontCountry(Settings& settings, const QLocale& locale) {
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    const QString code = QString::fromLatin1(icuLocale.getISO3Country());
    // A locale without a known country gives an empty code; the stored country is then kept, not
    // cleared.
    if (code.isEmpty() || settings.text(QStringLiteral("storefrontCountry")) == code) {
        return false;
    }
    settings.setValue(QStringLiteral("storefrontCountry"), code);
    appLog(QStringLiteral("I"), QStringLiteral("[store] storefront ") + code);
    return true;
}

} // namespace corvela

#pragma once

#include "settings/AiProvider.h"
#include "settings/ConsentAlert.h"
#include "settings/Settings.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QString>

namespace corvela {

// Meeting text leaves the machine only with the user's consent, given per provider and per
// endpoint host: the setting "aiConsent_<id>" holds the host when the user allowed it and
// "!" + host when the user refused. A record for another host counts as not asked. The
// on-device model and endpoints on this machine or the local network need no consent.
//
// The pure functions and allow/refuse may be called from any thread; request() and
// updateStorefrontCountry() belong to the main thread.
class AiConsent {
public:
    enum State { NotNeeded = 0, Allowed = 1, Refused = 2, NotAsked = 3 };

    // The lower-cased host of the endpoint as a URL parser reads it (user info and port
    // left out); the whole trimmed, lower-cased text when it has no host.
    static QString host(const QString& endpoint);

    // Loopback, link-local and private addresses, ".local" names and single-label names.
    // Decided from the text alone, never by resolving the name.
    static bool isLocalNetworkHost(const QString& host);

    static State state(const std::optional<QString>& record, const QString& providerId,
                       const QString& endpoint);

    // The state of the entry's stored record for its effective endpoint is NotNeeded or
    // Allowed.
    static bool consentAllows(const AiProvider& entry, const Settings& settings);

    // Stores host (allow) or "!" + host (refuse) for the endpoint and logs "[consent] ...".
    static void allow(const AiProvider& entry, const QString& endpoint, Settings& settings);
    static void refuse(const AiProvider& entry, const QString& endpoint, Settings& settings);

    // Whether text may go to `endpoint`, asking the user through `alert` when the answer is
    // not known (an explicit request asks again after a refusal). While one question is up,
    // every other request that would ask answers false at once and changes nothing.
    static QCoro::Task<bool> request(AiProvider entry, QString endpoint, Settings& settings,
                                     ConsentAlert& alert);

    // The explanation under the question: what is sent to whom, in the interface language.
    static QString disclosureText(const AiProvider& entry, const QString& host);

    // Stores the country (ISO 3166 three-letter code) of the desktop's locale as
    // "storefrontCountry" and logs "[store] storefront <code>"; true when it changed.
    static bool updateStorefrontCountry(Settings& settings,
                                        const QLocale& locale = QLocale::system());
};

} // namespace corvela

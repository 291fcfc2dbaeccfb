#pragma once

#include "languages/OnDeviceProvider.h"
#include "settings/Settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvela {

class SecretStore;

// One language-model service of the fixed catalog, and the rules that turn an entry and the
// user's settings into the endpoint, model and key actually used. Per-provider settings are
// the base key, "_" and the id ("apiBaseUrl_glm"); only "openai" keeps the bare "apiBaseUrl"
// and "apiModel". The entry of kOnDeviceProvider's id stands for the on-device model
// (`onDevice`): no endpoint, key or model.
//
// The catalog is built once and never changes; every operation may be called from any
// thread and only reads the settings.
struct AiProvider {
    QString id;
    QString name; // possibly bilingual, shown through L10n::text
    QString baseUrl;
    QString defaultModel;
    QStringList models;
    QString keyHint;
    bool needsKey = false;
    bool anthropic = false; // speaks the messages API
    bool reasoning = false; // takes a reasoning-effort parameter
    std::optional<QString> embeddingModel;
    QString note;
    bool onDevice = false; // the on-device model, not an HTTP service

    bool operator==(const AiProvider&) const = default;

    // The ten entries, in the order of every picker.
    static const QList<AiProvider>& all();
    // The entry with exactly this id; the first entry ("openai") when none has it.
    static const AiProvider& find(const QString& id);

    // False for "openai", "azure" and "anthropic" while "storefrontCountry" is exactly "CHN".
    static bool isOffered(const AiProvider& entry, const Settings& settings);
    // The offered entries in table order; the on-device model only when it can exist on this
    // machine.
    static QList<AiProvider> offered(const Settings& settings, bool deviceEligible);
    // The offered HTTP services: offered() without the on-device model.
    static QList<AiProvider> offeredServices(const Settings& settings);
    // The service the setup sheet opens on: the stored "apiProvider" when it is an offered
    // service, else the first offered service, else "local".
    static QString initialServiceId(const Settings& settings);

    // The stored endpoint when not empty (as stored, untrimmed), else `baseUrl`. For entries
    // other than "openai" a stored copy of the openai default endpoint is ignored.
    static QString effectiveBaseUrl(const AiProvider& entry, const Settings& settings);
    // The stored model when not empty, else `defaultModel` (which may be empty).
    static QString effectiveModel(const AiProvider& entry, const Settings& settings);
    // The secret store's entry name of the provider's key.
    static QString secretName(const AiProvider& entry);

    // The setting names of this entry: endpoint, model, fetched model list, verification
    // signature and consent record.
    static QString baseUrlKey(const AiProvider& entry);
    static QString modelKey(const AiProvider& entry);
    static QString modelsKey(const AiProvider& entry);
    static QString verifiedSignatureKey(const AiProvider& entry);
    static QString consentKey(const AiProvider& entry);

    // Whether a key was tested on an endpoint: "apiVerifiedSig_<id>" holds the signature of
    // the endpoint and key that passed, or "!" + the signature of one that was refused.
    enum VerificationState { Verified = 0, Failed = 1, Unknown = 2 };
    static VerificationState verificationState(const AiProvider& entry, const QString& endpoint,
                                               const QString& key, const Settings& settings);

    // Once per installation ("apiVerificationMigrated"): providers with a stored key count as
    // verified, and a keyless current provider when the old "apiVerified" switch was on.
    static void migrateVerificationFlags(Settings& settings, SecretStore& secrets);
};

} // namespace corvela

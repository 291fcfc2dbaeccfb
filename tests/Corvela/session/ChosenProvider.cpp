/*
 * Writes a test's provider choice straight into the settings and the secret store, under the keys
 * AiProvider gives for that entry. The Services overload only forwards to the one that does the
 * writing.
 */
#include "ChosenProvider.h"

#include "settings/AiProvider.h"
#include "settings/ApiClient.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

namespace corvela::test {

QString openAiEndpoint(const pelnor::test::FakeHttpServer& server) {
    return QString::fromStdString(server.url()) + QStringLiteral("/v1");
}

void chooseProvider(Settings& settings, SecretStore& secrets, const ChosenProvider& chosen) {
    const AiProvider& entry = AiProvider::find(chosen.id);
    settings.setValue(QStringLiteral("apiProvider"), entry.id);
    settings.setValue(AiProvider::baseUrlKey(entry), chosen.endpoint);
    secrets.setValue(AiProvider::secretName(entry), chosen.key);
    // Comes last because the signature also takes the settings, which by now hold the provider and
    // endpoint.
    if (chosen.tested) {
        settings.setValue(AiProvider::verifiedSignatureKey(entry),
                          apiVerificationSignature(chosen.endpoint, chosen.key, settings));
    }
}

void chooseProvider(Services& services, const ChosenProvider& chosen) {
    chooseProvider(*services.settings, *services.secrets, chosen);
}

} // namespace corvela::test

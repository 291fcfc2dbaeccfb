/*
 * Works out which recognizers and which notes engines can be offered at the moment, from settings,
 * installed models, stored keys and consent. Neither method caches its list, so a call made after
 * a model, key or setting has changed can give a different answer.
 */
#include "import/ImportPipeline.h"

#include "recognition/ModelStore.h"
#include "settings/AiConsent.h"
#include "settings/AiProvider.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

namespace corvela {

QList<RecognizerEngine> ImportPipeline::recognizerEngines() const {
    // Added without a check, so the returned list is never empty.
    QList<RecognizerEngine> engines{RecognizerEngine::whisper};
    const QString size =
        services_.settings.string(QStringLiteral("qwenModelSize"), QStringLiteral("0.6B"));
    if (services_.preciseAllowed && ModelStore::isInstalled(size)) {
        engines << RecognizerEngine::precise;
    }
    return engines;
}

QList<ImportPipeline::Notes> ImportPipeline::aiEngines() const {
    QList<Notes> engines;
    // A null engine just leaves out the on-device entry; the API providers are still examined.
    const auto engine = engine_.lock();
    if (engine && engine->onDeviceModelUsable()) {
        engines << Notes::onDevice();
    }
    const Settings& settings = services_.settings;
    for (const AiProvider& provider : AiProvider::all()) {
        if (provider.onDevice) {
            continue;
        }
        // The secret store moves a key of an older version in on its first use.
        if (provider.needsKey &&
            services_.secrets.value(AiProvider::secretName(provider)).trimmed().isEmpty()) {
            // The key is trimmed first, so one made of blanks counts as missing.
            continue;
        }
        if (!AiProvider::isOffered(provider, settings) ||
            !AiConsent::consentAllows(provider, settings)) {
            continue;
        }
        engines << Notes::api(provider.id);
    }
    return engines;
}

} // namespace corvela

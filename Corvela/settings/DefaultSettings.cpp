/*
 * Supplies the fallback values of the settings and registers them once the default language is
 * known. Within the list only the translation target depends on the caller; the other values are
 * literals or come from the engine, backend and provider definitions.
 */
#include "settings/DefaultSettings.h"

#include "languages/RecognizerEngine.h"
#include "languages/TranslationBackend.h"
#include "settings/AiProvider.h"
#include "settings/DefaultLanguage.h"

namespace corvela {

// A list of pairs, unlike a sorted map, keeps the order written here.
QList<QPair<QString, QVariant>> defaultSettings(const QString& targetLanguage) {
    return {
        {"engine", storedName(RecognizerEngine::whisper)},
        {"appearance", QStringLiteral("system")},
        {"recordLocation", true},
        {"lowPower", false},
        {"language", QString()},
        {"asrEnabled", true},
        {"translateEnabled", false},
        {"translationBackend", storedName(TranslationBackend::onDevice)},
        {"targetLanguage", targetLanguage},
        {"notesInDefaultLanguage", true},
        {"apiProvider", kOnDeviceProvider},
        {"apiBaseUrl", AiProvider::find(QStringLiteral("openai")).baseUrl},
        {"apiModel", QStringLiteral("gpt-5.6-terra")},
        {"apiVerified", false},
        {"fmFallback", true},
        {"qwenModelSize", QStringLiteral("0.6B")},
        {"audioDevice", QString()},
        {"audioSource", QStringLiteral("mic")},
        {"hotkeys", true},
        {"overlayPinned", true},
        {"calendarNaming", false},
        {"voiceprints", true},
        {"notesEnabled", true},
        {"qaEnabled", true},
        {"qaAutoAnswer", true},
        {"qaGeneralFallback", true},
        {"embeddingModel", QStringLiteral("text-embedding-3-small")},
        {"overlayOpacity", 0.6},
        {"captionFontSize", 22.0},
        {"dockOpacity", 0.85},
        {"dockHeight", 360.0},
        {"dockWidth", 380.0},
        {"dockMode", QStringLiteral("bottom")},
    };
}

void registerDefaultSettings(Settings& settings, const QStringList& preferredLanguages) {
    // Must come first, because it stores the code that currentCode() reads next. The row's target
    // is registered, not its code: the two differ for "zh", whose target is "zh-Hans", and agree
    // for "ja".
    DefaultLanguage::settle(settings, preferredLanguages);
    const QString target = DefaultLanguage::choice(DefaultLanguage::currentCode(settings)).target;
    settings.registerDefaults(defaultSettings(target));
}

} // namespace corvela

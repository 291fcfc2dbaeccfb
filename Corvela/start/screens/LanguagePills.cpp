/*
 * Keeps two language menus in step with the controller and writes picks back to it. Each signal
 * connected in setEngine leads to update(), which rereads the language choices and then emits
 * changed(), so the codes and labels come from the last refresh. Whether translation is on is
 * asked of the controller at the moment of reading instead.
 */
#include "start/screens/LanguagePills.h"

#include "languages/L10n.h"
#include "languages/screens/LanguageLook.h"
#include "session/Engine.h"
#include "settings/Settings.h"

namespace corvela {

LanguagePills::LanguagePills(QObject* parent) : QObject(parent) {}

LanguagePills::~LanguagePills() = default;

Engine* LanguagePills::engine() const {
    return engine_;
}

void LanguagePills::setEngine(Engine* engine) {
    // The first non-null controller stays; a later call returns before the connects, so no signal
    // is connected twice.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(engine, &Engine::languageChanged, this, &LanguagePills::update);
    connect(engine, &Engine::recognizerEngineChanged, this, &LanguagePills::update);
    connect(engine, &Engine::translateEnabledChanged, this, &LanguagePills::update);
    // The translation targets follow the backend and provider of the AI settings.
    connect(engine, &Engine::aiChanged, this, &LanguagePills::update);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &LanguagePills::update);
    connect(&LanguageCatalog::shared(), &LanguageCatalog::published, this, &LanguagePills::update);
    emit engineChanged();
    update();
}

QString LanguagePills::sourceShort() const {
    return LanguageCatalog::shortLabel(choices_.sourceCode());
}

bool LanguagePills::translating() const {
    return engine_ && engine_->translateEnabled();
}

QString LanguagePills::targetShort() const {
    return translating() ? LanguageCatalog::shortLabel(choices_.targetCode())
                         : L10n::text(QStringLiteral("不翻译 / Off"));
}

void LanguagePills::pickSource(const QString& code) {
    if (engine_ && code != choices_.sourceCode()) {
        engine_->recognizer().setLanguage(code);
    }
}

void LanguagePills::pickTarget(const QString& code) {
    if (!engine_) {
        return;
    }
    if (code == kNoTranslation) {
        engine_->translation().setTranslateEnabled(false);
        return;
    }
    // The target is stored before translation goes on, so whatever reacts to the switch finds the
    // new language. The closing update() refreshes the pills without relying on these calls to
    // signal.
    engine_->services().settings->setValue("targetLanguage", code);
    engine_->translation().setTranslateEnabled(true);
    engine_->applyAiSettings();
    update();
}

bool LanguagePills::largeFlag(const QString& code) {
    return code.isEmpty() || !LanguageLook::flagSourceOf(code).isEmpty();
}

void LanguagePills::update() {
    if (!engine_) {
        return;
    }
    // Refresh comes before the signal, because bindings reread the getters as soon as changed()
    // arrives.
    choices_.refresh(*engine_);
    emit changed();
}

} // namespace corvela

/*
 * Ties a settings section to one engine: stored changes and language switches reach the subclass
 * through virtual hooks.
 */
#include "settings/screens/SettingsSection.h"

#include "session/Engine.h"
#include "settings/Settings.h"

namespace corvela {

SettingsSection::SettingsSection(QObject* parent) : QObject(parent) {}

SettingsSection::~SettingsSection() = default;

Engine* SettingsSection::engine() const {
    return engine_;
}

void SettingsSection::setEngine(Engine* engine) {
    // Null, or another engine while one is held, is ignored, so no signal is connected twice.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(engine->services().settings.get(), &Settings::changed, this,
            &SettingsSection::settingChanged);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, [this] {
        retranslate();
        emit textsChanged();
    });
    // engine_ is already set here, because overrides reach it through engine() and settings().
    attached();
    emit engineChanged();
    emit textsChanged();
}

Settings* SettingsSection::settings() const {
    return engine_ ? engine_->services().settings.get() : nullptr;
}

} // namespace corvela

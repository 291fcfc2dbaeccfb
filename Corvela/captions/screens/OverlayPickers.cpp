/*
 * Feeds the overlay's recognizer and language menus from one engine. setEngine() subscribes to the
 * engine, the AI part, the shared language catalog and the settings; their signals lead to
 * update(), which rebuilds the lists and then emits changed() so that QML reads its bindings
 * again. Picks go the other way, into the recognizer controller or the settings, and no pick is
 * kept in a field here.
 */
#include "captions/screens/OverlayPickers.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "platform/ondevice/OnDeviceChatBackend.h"
#include "session/Engine.h"
#include "settings/Settings.h"

namespace corvela {

OverlayPickers::OverlayPickers(QObject* parent) : QObject(parent) {}

OverlayPickers::~OverlayPickers() = default;

Engine* OverlayPickers::engine() const {
    return engine_;
}

void OverlayPickers::setEngine(Engine* engine) {
    // A null engine, or a second one while the first is alive, is ignored, so the connections
    // below are not doubled.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    const Services& services = engine->services();
    // The model is asked for its availability only after the pointer test, since the call
    // dereferences it.
    showEngineSwitch_ =
        services.demoLanguage.has_value() ||
        (services.onDeviceModel && OnDeviceChatBackend::availability(*services.onDeviceModel).ok);
    connect(engine, &Engine::languageChanged, this, &OverlayPickers::update);
    connect(engine, &Engine::recognizerEngineChanged, this, &OverlayPickers::update);
    connect(engine, &Engine::aiChanged, this, &OverlayPickers::update);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &OverlayPickers::update);
    connect(&LanguageCatalog::shared(), &LanguageCatalog::published, this, &OverlayPickers::update);
    // The signal names its key, so unrelated settings cost no rebuild. For "targetLanguage" the AI
    // settings are applied first and the lists rebuilt after.
    connect(services.settings.get(), &Settings::changed, this, [this](const QString& key) {
        if (key == u"targetLanguage") {
            targetStored();
        }
        if (key == u"targetLanguage" || key == u"translationBackend" || key == u"apiProvider") {
            update();
        }
    });
    emit engineChanged();
    update();
}

QString OverlayPickers::engineName() const {
    return engine_ ? storedName(engine_->recognizerEngine()) : QString();
}

void OverlayPickers::setGroupShown(bool shown) {
    assign(this, groupShown_, shown, &OverlayPickers::groupShownChanged);
}

void OverlayPickers::targetStored() {
    // With the group hidden, a new target still refreshes the lists through update(), but the AI
    // settings are not applied from here.
    if (groupShown_ && engine_) {
        engine_->applyAiSettings();
    }
}

QString OverlayPickers::whisperText() const {
    return L10n::key(QStringLiteral("engine_apple"));
}

QString OverlayPickers::preciseText() const {
    return L10n::key(QStringLiteral("engine_qwen"));
}

QString OverlayPickers::engineHelp() const {
    return L10n::text(QStringLiteral("识别引擎 / Speech engine"));
}

QString OverlayPickers::engineTitle() const {
    return L10n::text(QStringLiteral("引擎 / Engine"));
}

QString OverlayPickers::sourceHelp() const {
    return L10n::text(QStringLiteral("源语言；AUTO（自动识别）仅精细模型支持 / Caption language; "
                                     "AUTO only with the precise model"));
}

QString OverlayPickers::sourceTitle() const {
    return L10n::text(QStringLiteral("源语言 / Source"));
}

QString OverlayPickers::targetHelp() const {
    return L10n::text(QStringLiteral("目标语言 / Target language"));
}

QString OverlayPickers::targetTitle() const {
    return L10n::text(QStringLiteral("目标语言 / Target"));
}

void OverlayPickers::pickEngine(const QString& name) {
    if (engine_) {
        engine_->recognizer().selectRecognizer(recognizerEngine(name));
        // A refused choice changes nothing: the switch shows the recognizer in use again.
        emit changed();
    }
}

void OverlayPickers::pickSource(const QString& code) {
    // Picking the current language again must not reach the controller, where it could restart a
    // running recognizer for nothing.
    if (engine_ && code != engine_->language()) {
        engine_->recognizer().setLanguage(code);
    }
}

void OverlayPickers::pickTarget(const QString& code) {
    if (engine_) {
        engine_->services().settings->setValue(QStringLiteral("targetLanguage"), code);
    }
}

void OverlayPickers::update() {
    // The catalog and the settings can outlive the engine and still signal; the QPointer is null
    // by then.
    if (!engine_) {
        return;
    }
    // Refresh before the signal: the code getters read straight from choices_.
    choices_.refresh(*engine_);
    emit changed();
}

} // namespace corvela

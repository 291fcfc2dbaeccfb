/*
 * Keeps text_ in step with its inputs: the setters and the engine's uiLangChanged signal lead to
 * update(), which words the wording, or the source when the wording is empty.
 */
#include "languages/screens/InterfaceText.h"

#include "binding/Assign.h"
#include "languages/L10n.h"
#include "session/Engine.h"

namespace corvela {

InterfaceText::InterfaceText(QObject* parent) : QObject(parent) {}

InterfaceText::~InterfaceText() = default;

Engine* InterfaceText::engine() const {
    return engine_;
}

void InterfaceText::setEngine(Engine* engine) {
    // While an engine is held, another one is ignored, so there is one connection and one update
    // per language switch.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &InterfaceText::update);
    emit engineChanged();
    update();
}

void InterfaceText::setSource(const QString& source) {
    if (assign(this, source_, source, &InterfaceText::sourceChanged)) {
        update();
    }
}

void InterfaceText::setWording(const Wording& wording) {
    if (assign(this, wording_, wording, &InterfaceText::wordingChanged)) {
        update();
    }
}

void InterfaceText::update() {
    assign(this, text_, wording_.isEmpty() ? L10n::text(source_) : wording_.text(),
           &InterfaceText::textChanged);
}

} // namespace corvela

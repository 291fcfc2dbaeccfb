/*
 * Derives a label's title from three inputs, the code, the short switch and the caller's name, and
 * stores it in text_. The setters and the engine's uiLangChanged signal run update(), which
 * computes the title again through titleOf. The flag is not stored but looked up from the code at
 * each read.
 */
#include "languages/screens/LanguageTitle.h"

#include "binding/Assign.h"
#include "languages/LanguageCatalog.h"
#include "languages/screens/LanguageLook.h"
#include "session/Engine.h"

namespace corvela {

LanguageTitle::LanguageTitle(QObject* parent) : QObject(parent) {
    // Gives text_ a title for the empty code from the start, before an engine or any property is
    // set.
    text_ = titleOf(code_, short_, name_);
}

LanguageTitle::~LanguageTitle() = default;

Engine* LanguageTitle::engine() const {
    return engine_;
}

void LanguageTitle::setEngine(Engine* engine) {
    // Later engines are ignored while one is held, which keeps the signal connected once.
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &LanguageTitle::update);
    emit engineChanged();
    update();
}

void LanguageTitle::setCode(const QString& code) {
    if (assign(this, code_, code, &LanguageTitle::codeChanged)) {
        update();
    }
}

void LanguageTitle::setShort(bool isShort) {
    if (assign(this, short_, isShort, &LanguageTitle::shortChanged)) {
        update();
    }
}

void LanguageTitle::setName(const QString& name) {
    if (assign(this, name_, name, &LanguageTitle::nameChanged)) {
        update();
    }
}

QString LanguageTitle::flagSource() const {
    return LanguageLook::flagSourceOf(code_);
}

QString LanguageTitle::titleOf(const QString& code, bool isShort, const QString& name) {
    // The name wins before the catalog is asked, so a named label keeps its title through a
    // language switch.
    if (!name.isEmpty()) {
        return name;
    }
    return isShort ? LanguageCatalog::shortLabel(code) : LanguageCatalog::displayName(code);
}

void LanguageTitle::update() {
    assign(this, text_, titleOf(code_, short_, name_), &LanguageTitle::textChanged);
}

} // namespace corvela

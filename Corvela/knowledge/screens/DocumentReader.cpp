/*
 * Holds the state of a document's page: which file it shows, its localized texts and whether its
 * editor is open. The setters and edit() go through assign(), whose result decides whether further
 * signals follow. A close ends in a higher version number.
 */
#include "knowledge/screens/DocumentReader.h"

#include "binding/Assign.h"
#include "knowledge/KbFileRules.h"
#include "languages/L10n.h"
#include "session/Engine.h" // and the parts it owns

namespace corvela {

DocumentReader::DocumentReader(QObject* parent) : QObject(parent) {}

DocumentReader::~DocumentReader() = default;

Engine* DocumentReader::engine() const {
    return engine_;
}

void DocumentReader::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    // The button texts are looked up on each read, so a language change only has to announce them.
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &DocumentReader::textsChanged);
    emit engineChanged();
}

void DocumentReader::setProject(const QString& project) {
    assign(this, project_, project, &DocumentReader::fileChanged);
}

void DocumentReader::setName(const QString& name) {
    if (assign(this, name_, name, &DocumentReader::fileChanged)) {
        // The title is derived from the name but notifies through textsChanged, so fileChanged
        // alone would leave it stale.
        emit textsChanged();
    }
}

QString DocumentReader::title() const {
    return KbFileRules::documentTitle(name_);
}

QString DocumentReader::subtitle() const {
    return KbFileRules::documentFolder(name_);
}

QString DocumentReader::editText() const {
    return L10n::text(QStringLiteral("编辑 / Edit"));
}

QString DocumentReader::editHelp() const {
    return L10n::text(QStringLiteral("编辑这份文档 / Edit this document"));
}

void DocumentReader::edit() {
    assign(this, editing_, true, &DocumentReader::editingChanged);
}

void DocumentReader::editorClosed() {
    // `editing` is already false when the version rises.
    if (assign(this, editing_, false, &DocumentReader::editingChanged)) {
        ++version_;
        emit versionChanged();
    }
}

} // namespace corvela

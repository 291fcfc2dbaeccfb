/*
 * Connects the tab bar and the dock's controls to the engine, storing no tab of its own. setTab()
 * writes to the session, and tabChanged() comes back from there, so each frame on the same engine
 * follows a change made in another. The remaining getters build their texts on each read, and
 * languageChanged() makes QML fetch them again.
 */
#include "workspace/screens/Workspace.h"

#include "languages/L10n.h"
#include "markdown/screens/MarkdownLink.h"
#include "session/Engine.h"

namespace corvela {

Workspace::Workspace(QObject* parent) : QObject(parent) {}

Workspace::~Workspace() = default;

Engine* Workspace::engine() const {
    return engine_;
}

void Workspace::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    connect(&engine->session(), &SessionControl::workspaceTabChanged, this, &Workspace::tabChanged);
    connect(&engine->ai(), &AiConcern::uiLangChanged, this, &Workspace::languageChanged);
    emit engineChanged();
    // The session may already be on another tab than the 0 that tab() gives without an engine.
    emit tabChanged();
}

int Workspace::tab() const {
    return engine_ ? engine_->session().workspaceTab() : 0;
}

void Workspace::setTab(int tab) {
    if (engine_) {
        engine_->session().setWorkspaceTab(tab);
    }
}

// The order is the tab numbering: index 0 is the notes and index 1 the questions, as
// questionsShown() expects.
QStringList Workspace::tabTitles() const {
    return {L10n::key(QStringLiteral("notes_title")), L10n::key(QStringLiteral("questions_title"))};
}

QStringList Workspace::modes() const {
    return {QStringLiteral("bottom"), QStringLiteral("right"), QStringLiteral("left"),
            QStringLiteral("free")};
}

QStringList Workspace::modeTitles() const {
    QStringList titles;
    for (const QString& mode : modes()) {
        // The text key is made from the mode's name, "free" giving "dock_free", so a mode added to
        // modes() needs a text under that key.
        titles.append(L10n::key(QStringLiteral("dock_") + mode));
    }
    return titles;
}

QString Workspace::modeMenuTitle() const {
    return L10n::key(QStringLiteral("dock_mode"));
}

QString Workspace::modeMenuHelp() const {
    return L10n::text(QStringLiteral(
        "吸附位置（Shift+拖动页签栏可拆开）/ docking position (Shift-drag the tab bar to detach)"));
}

QString Workspace::popOutName() const {
    return L10n::text(QStringLiteral("弹出为窗口 / Pop out"));
}

QString Workspace::popOutHelp() const {
    return L10n::key(QStringLiteral("dock_popout"));
}

QString Workspace::collapseName() const {
    return L10n::text(QStringLiteral("收起 / Collapse"));
}

QString Workspace::collapseHelp() const {
    return L10n::key(QStringLiteral("dock_collapse"));
}

void Workspace::openLink(const QString& link) {
    if (engine_) {
        MarkdownLink::follow(
            link, [this](const QString& time) { engine_->openTimeLink(time); },
            engine_->services().urlOpener.get());
    }
}

QString Workspace::modeIcon(const QString& mode) {
    if (mode == u"free" || mode == u"bottom" || mode == u"right") {
        return QStringLiteral("dock-") + mode;
    }
    return QStringLiteral("dock-left");
}

} // namespace corvela

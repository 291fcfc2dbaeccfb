/*
 * Keeps the dock's frame in step with the main panel, the screen and the stored settings. Changes
 * come from two sides: the program places the dock through layOut(), and the window reports the
 * user's moves and resizes to moved() and resized(). layingOut_ tells the two apart, so a report
 * caused by the program's own placing is ignored. The mode and size are read from the settings
 * each time, and made_ and shown_ have to be set before place() does anything. In free mode the
 * dock stays where it is until the snap timer finds it near an edge.
 */
#include "workspace/screens/WorkspaceDock.h"

#include "binding/Assign.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include <QGuiApplication>
#include <QScreen>

namespace corvela {

WorkspaceDock::WorkspaceDock(QObject* parent) : QObject(parent) {
    // Each move starts the timer again, so the check runs only once the dock has rested for
    // kSnapDelayMs.
    snapTimer_.setSingleShot(true);
    snapTimer_.setInterval(kSnapDelayMs);
    connect(&snapTimer_, &QTimer::timeout, this, &WorkspaceDock::snapCheck);
}

WorkspaceDock::~WorkspaceDock() = default;

Engine* WorkspaceDock::engine() const {
    return engine_;
}

void WorkspaceDock::setEngine(Engine* engine) {
    if (engine_ || !engine) {
        return;
    }
    engine_ = engine;
    // settings() goes through engine_, so this has to follow the assignment above.
    connect(settings(), &Settings::changed, this, [this](const QString& key) {
        if (key == u"dockMode") {
            emit modeChanged();
        } else if (key == u"dockOpacity") {
            emit backgroundOpacityChanged();
        }
    });
    emit engineChanged();
    emit modeChanged();
    emit backgroundOpacityChanged();
}

Settings* WorkspaceDock::settings() const {
    return engine_ ? engine_->services().settings.get() : nullptr;
}

WorkspaceDock::Mode WorkspaceDock::currentMode() const {
    const Settings* stored = settings();
    return DockGeometry::modeOf(stored ? stored->string(QStringLiteral("dockMode")) : QString());
}

double WorkspaceDock::storedHeight() const {
    const Settings* stored = settings();
    return DockGeometry::heightOf(stored ? stored->number(QStringLiteral("dockHeight")) : 0);
}

double WorkspaceDock::storedWidth() const {
    const Settings* stored = settings();
    return DockGeometry::widthOf(stored ? stored->number(QStringLiteral("dockWidth")) : 0);
}

double WorkspaceDock::backgroundOpacity() const {
    const Settings* stored = settings();
    return stored ? stored->number(QStringLiteral("dockOpacity"), 0.85) : 0.85;
}

void WorkspaceDock::setPanelFrame(const QRectF& frame) {
    if (assign(this, panel_, frame, &WorkspaceDock::panelFrameChanged)) {
        place();
    }
}

void WorkspaceDock::setScreenFrame(const QRectF& frame) {
    if (assign(this, screen_, frame, &WorkspaceDock::screenFrameChanged)) {
        place();
    }
}

void WorkspaceDock::layOut(const QRectF& frame) {
    // A listener to frameChanged may move the window at once and have it report back. The flag
    // makes moved(), resized() and place() return during that time.
    layingOut_ = true;
    assign(this, frame_, frame, &WorkspaceDock::frameChanged);
    layingOut_ = false;
}

std::optional<QRectF> WorkspaceDock::visibleScreen() const {
    if (!screen_.isEmpty()) {
        return screen_;
    }
    // Without a given screen frame, the screen under the panel's centre is used, or the primary
    // one when the centre lies on none.
    const QScreen* screen = QGuiApplication::screenAt(panel_.center().toPoint());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? std::optional<QRectF>(screen->availableGeometry()) : std::nullopt;
}

void WorkspaceDock::make() {
    if (made_ || !engine_) {
        return;
    }
    layOut(QRectF(0, 0, panel_.width(), storedHeight()));
    made_ = true;
    emit madeChanged();
}

void WorkspaceDock::show() {
    make();
    if (!made_) {
        return;
    }
    // Has to come before place(), which does nothing for a hidden dock.
    assign(this, shown_, true, &WorkspaceDock::shownChanged);
    if (currentMode() == Mode::free) {
        // Only the first showing picks a spot for a free dock; later ones leave it where the user
        // put it.
        if (!freePlaced_) {
            freePlaced_ = true;
            layOut(DockGeometry::firstFree(panel_, storedHeight()));
        }
    } else {
        place();
    }
}

void WorkspaceDock::toggle(int tab) {
    if (!engine_) {
        return;
    }
    // With the dock open on tab 0, toggle(1) switches to tab 1 and keeps it open, and a second
    // toggle(1) closes it.
    if (shown_ && engine_->session().workspaceTab() == tab) {
        collapse();
        return;
    }
    engine_->session().setWorkspaceTab(tab);
    show();
}

void WorkspaceDock::collapse() {
    if (made_) {
        assign(this, shown_, false, &WorkspaceDock::shownChanged);
    }
}

void WorkspaceDock::popOut() {
    collapse();
    emit popOutRequested();
}

void WorkspaceDock::setMode(const QString& raw) {
    Settings* stored = settings();
    if (!stored) {
        return;
    }
    const Mode mode = DockGeometry::modeOf(raw);
    // Stored before any placing, because place() reads the mode back from the settings. Going
    // through modeOf() and rawOf() keeps unknown text out of them. Before the dock is made this is
    // all that happens, and show() applies the mode later.
    stored->setValue(QStringLiteral("dockMode"), DockGeometry::rawOf(mode));
    if (!made_) {
        return;
    }
    if (mode == Mode::free) {
        // The program's own move does not arm the snap check: a detach picked from the menu
        // stays detached, where one by an Option-drag snaps only once the user lets go.
        freePlaced_ = true;
        layOut(DockGeometry::detached(frame_));
        return;
    }
    place();
}

void WorkspaceDock::place() {
    if (!made_ || !shown_ || layingOut_) {
        return;
    }
    const Mode mode = currentMode();
    if (mode == Mode::free) {
        return;
    }
    layOut(DockGeometry::attached(mode, panel_, visibleScreen(), storedWidth(), storedHeight()));
}

void WorkspaceDock::moved(const QRectF& frame) {
    if (!made_ || layingOut_) {
        return;
    }
    // The window manager reporting back a frame this code set is no move of the user's.
    if (!assign(this, frame_, frame, &WorkspaceDock::frameChanged) || currentMode() != Mode::free ||
        !shown_) {
        return;
    }
    // Reached only for a real change of a shown, free dock; frame_ is recorded in the other modes
    // too.
    snapTimer_.start();
}

void WorkspaceDock::resized(const QRectF& frame) {
    if (!made_ || !shown_ || layingOut_) {
        return;
    }
    assign(this, frame_, frame, &WorkspaceDock::frameChanged);
    const DockGeometry::Resize resize = DockGeometry::resized(currentMode(), panel_, frame);
    Settings* stored = settings();
    // The sizes are stored before place() runs below, since it reads them back and would otherwise
    // return the dock to its old size.
    if (resize.height) {
        stored->setValue(QStringLiteral("dockHeight"), *resize.height);
    }
    if (resize.width) {
        stored->setValue(QStringLiteral("dockWidth"), *resize.width);
    }
    if (resize.panel) {
        // The panel's answer to the request comes in through setPanelFrame(), which would place
        // the dock again in the middle of the user's resize. The flag holds that off.
        layingOut_ = true;
        panel_ = *resize.panel;
        emit panelFrameChanged();
        emit panelFrameRequested(*resize.panel);
        layingOut_ = false;
    }
    if (resize.placeAgain) {
        place();
    }
}

void WorkspaceDock::snapCheck() {
    // The dock may have been hidden or attached while the timer ran.
    if (!made_ || !shown_ || currentMode() != Mode::free) {
        return;
    }
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        // The user still holds the dock: decide once it is let go.
        snapTimer_.start();
        return;
    }
    if (const std::optional<Mode> mode = DockGeometry::snap(panel_, frame_)) {
        // Storing an attached mode also ends the snapping, as moved() starts the timer only in
        // free mode.
        setMode(DockGeometry::rawOf(*mode));
    }
}

} // namespace corvela

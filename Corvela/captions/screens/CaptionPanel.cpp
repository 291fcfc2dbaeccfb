/*
 * Loads the caption window from QML, places it at a saved or initial frame, and from then on
 * writes each move or resize back to the settings. Changes of the pin setting and calls to
 * applyLevel both end in setOnTop, which gives the panel and the dock's window the same level. The
 * card's own signals are passed on as signals of the panel. If the window can't be made, window_
 * stays null, and the methods check it before touching the window.
 */
#include "captions/screens/CaptionPanel.h"

#include "captions/screens/OverlayPlacement.h"
#include "session/Engine.h"
#include "settings/Settings.h"
#include "workspace/screens/WorkspaceDock.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

namespace corvela {
namespace {

// The on-top hint is kept out of this set because setOnTop switches it at run time.
constexpr Qt::WindowFlags kPanelFlags = Qt::Tool | Qt::FramelessWindowHint;

// Every state other than active counts as inactive, so hidden and suspended do too.
bool appInactiveNow() {
    return QGuiApplication::applicationState() != Qt::ApplicationActive;
}

} // namespace

CaptionPanel::CaptionPanel(Engine& engine, QQmlEngine& qml,
                           const std::function<void(QObject&)>& prepare, QObject* parent)
    : QObject(parent), engine_(engine) {
    QQmlComponent component(&qml, QStringLiteral("Pelnor.Captions"),
                            QStringLiteral("CaptionPanelWindow"));
    // beginCreate returns the object before its bindings run. The engine property and `prepare`
    // must therefore come between it and completeCreate, or the first evaluation would miss them.
    QObject* made = component.beginCreate(qml.rootContext());
    if (made) {
        component.setInitialProperties(made,
                                       {{QStringLiteral("engine"), QVariant::fromValue(&engine)}});
        if (prepare) {
            prepare(*made);
        }
        component.completeCreate();
    }
    window_ = qobject_cast<QQuickWindow*>(made);
    if (!window_) {
        // The QML root may exist yet not be a QQuickWindow; it is deleted here since nothing else
        // would hold it. Deleting null does nothing.
        delete made;
        engine.services().logWarning(
            QStringLiteral("[overlay] the caption panel could not be made: ") +
            component.errorString());
        return;
    }
    window_->setFlags(kPanelFlags | Qt::WindowStaysOnTopHint);
    window_->setColor(Qt::transparent);
    window_->setMinimumSize(OverlayPlacement::kMinimumSize);

    const QScreen* screen = QGuiApplication::primaryScreen();
    QRect frame = OverlayPlacement::initialFrame(screen ? std::optional(screen->availableGeometry())
                                                        : std::nullopt);
    // A saved frame replaces the initial one whole; when savedFrame yields none, the initial frame
    // stands.
    if (const std::optional<QRect> saved = OverlayPlacement::savedFrame(
            engine.services().settings->string(QString::fromLatin1(kFrameKey)))) {
        frame = *saved;
    }
    restoring_ = true;
    window_->setGeometry(frame);
    restoring_ = false;
    // Connected after setGeometry, so that applying the starting frame isn't itself saved as a
    // move.
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                        &QWindow::heightChanged}) {
        connect(window_, signal, this, &CaptionPanel::saveFrame);
    }
    // These signals are declared in QML, so QQuickWindow has no member pointers for them and they
    // are connected by name. A mismatch shows up only at run time.
    connect(window_, SIGNAL(closeRequested()), this, SIGNAL(closeRequested()));
    connect(window_, SIGNAL(endRequested()), this, SIGNAL(endRequested()));
    connect(window_, SIGNAL(settingsRequested()), this, SIGNAL(settingsRequested()));
    connect(engine.services().settings.get(), &Settings::changed, this, [this](const QString& key) {
        if (key == u"overlayPinned") {
            applyLevel(appInactiveNow());
        }
    });
    if (WorkspaceDock* workspace = dock()) {
        // The dock is made on its first show: it takes the panel's level then.
        connect(workspace, &WorkspaceDock::madeChanged, this, [this] { setOnTop(onTop_); });
    }
}

CaptionPanel::~CaptionPanel() {
    // The QPointer is null if the window has already gone, so it can't be deleted twice.
    delete window_.data();
}

WorkspaceDock* CaptionPanel::dock() const {
    return window_ ? window_->property("dock").value<WorkspaceDock*>() : nullptr;
}

// Each signal saves the whole frame: a drag that changes both x and y writes twice, the last write
// holding the final place.
void CaptionPanel::saveFrame() {
    if (restoring_ || !window_) {
        return;
    }
    engine_.services().settings->setValue(QString::fromLatin1(kFrameKey),
                                          OverlayPlacement::frameText(window_->geometry()));
}

void CaptionPanel::show() {
    if (!window_) {
        return;
    }
    // The dock's window follows the panel's visibility by itself while it is open.
    window_->show();
    window_->raise();
}

void CaptionPanel::hide() {
    if (window_) {
        window_->hide();
    }
}

void CaptionPanel::toggleVisible() {
    if (window_ && window_->isVisible()) {
        hide();
    } else {
        show();
    }
}

void CaptionPanel::toggleDock(int tab) {
    if (WorkspaceDock* workspace = dock()) {
        workspace->toggle(tab);
    }
}

// A pin setting that was never stored counts as on. Inactive and pinned gives on top; an active
// program gives the normal level whatever the setting.
void CaptionPanel::applyLevel(bool appInactive) {
    setOnTop(onTopFor(appInactive,
                      engine_.services().settings->boolean(QStringLiteral("overlayPinned"), true)));
}

void CaptionPanel::setOnTop(bool on) {
    // Recorded even without a window, and read again when the dock is made, so that a late dock
    // window gets the current level.
    onTop_ = on;
    if (!window_) {
        return;
    }
    QList<QWindow*> windows{window_.data()};
    if (auto* dockWindow = window_->findChild<QQuickWindow*>(QStringLiteral("caption-dock"))) {
        windows.append(dockWindow);
    }
    for (QWindow* window : windows) {
        // Only a window whose flag differs is touched; repeating a level leaves it alone.
        if (window->flags().testFlag(Qt::WindowStaysOnTopHint) != on) {
            window->setFlag(Qt::WindowStaysOnTopHint, on);
        }
    }
}

// The position is worked out from the size `other` has now, so that must be settled before the
// call. It is set before show() so the window doesn't appear elsewhere first. With the panel
// hidden, `other` keeps its own position but is still shown and activated.
void CaptionPanel::presentNearOverlay(QWindow& other) {
    if (window_ && window_->isVisible()) {
        const QScreen* screen =
            window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            other.setPosition(OverlayPlacement::nearPanel(screen->availableGeometry(),
                                                          window_->geometry(), other.size()));
        }
    }
    other.show();
    other.raise();
    other.requestActivate();
}

} // namespace corvela

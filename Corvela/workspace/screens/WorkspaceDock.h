#pragma once

#include "workspace/screens/DockGeometry.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;
class Settings;

// The workspace dock beside the caption overlay: the second window, holding the notes and
// questions panels, attached below, right or left of the overlay or detached and free to
// move, where a detached dock dropped near an edge of the overlay snaps back to it.
//
// The view model holds the dock's frame and state; the overlay's window hands it its frame
// and its screen's visible frame, the dock's window takes `frame` and reports the user's own
// moves and resizes. The mode and the sizes are the settings "dockMode", "dockWidth" and
// "dockHeight", read anew on every use. The dock is made on its first show and then lives as
// long as the view model. Main thread only.
class WorkspaceDock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // The caption overlay's frame, and the visible frame of its screen: when it is not set,
    // that of the screen under the overlay's centre, else of the primary screen.
    Q_PROPERTY(QRectF panelFrame READ panelFrame WRITE setPanelFrame NOTIFY panelFrameChanged)
    Q_PROPERTY(QRectF screenFrame READ screenFrame WRITE setScreenFrame NOTIFY screenFrameChanged)
    // The dock exists (from its first show on).
    Q_PROPERTY(bool made READ made NOTIFY madeChanged)
    // The dock's frame, which its window takes.
    Q_PROPERTY(QRectF frame READ frame NOTIFY frameChanged)
    // The dock is open; hidden with the overlay it stays open and comes back with it.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    // The raw value of the mode: "bottom", "right", "left" or "free".
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    // In an attached mode the dock moves with the overlay, as its child window.
    Q_PROPERTY(bool attached READ attached NOTIFY modeChanged)
    // "dockOpacity": the opacity of the dock's background.
    Q_PROPERTY(double backgroundOpacity READ backgroundOpacity NOTIFY backgroundOpacityChanged)

public:
    using Mode = DockGeometry::Mode;

    // How long a detached dock stays still before it may snap.
    static constexpr int kSnapDelayMs = 250;

    explicit WorkspaceDock(QObject* parent = nullptr);
    ~WorkspaceDock() override;

    Engine* engine() const;
    // Once: the controller whose settings and workspace tab the dock uses.
    void setEngine(Engine* engine);

    QRectF panelFrame() const { return panel_; }
    // The overlay moved or was resized: an attached dock follows it.
    void setPanelFrame(const QRectF& frame);
    QRectF screenFrame() const { return screen_; }
    void setScreenFrame(const QRectF& frame);

    bool made() const { return made_; }
    QRectF frame() const { return frame_; }
    bool shown() const { return shown_; }
    QString mode() const { return DockGeometry::rawOf(currentMode()); }
    bool attached() const { return currentMode() != Mode::free; }
    double backgroundOpacity() const;

    // Makes the dock when it does not exist yet and opens it in the current mode: attached
    // beside the overlay, or free where it stood (30 points under the overlay the first time).
    Q_INVOKABLE void show();
    // The overlay's workspace button and the menu's commands: collapses the dock when it is
    // open on `tab`, else selects `tab` and opens it.
    Q_INVOKABLE void toggle(int tab);
    Q_INVOKABLE void collapse();
    // Collapses the dock and asks for the workspace window (popOutRequested).
    Q_INVOKABLE void popOut();
    // Stores the mode of `raw` (bottom for any other text), then attaches the dock beside the
    // overlay or detaches it 24 points further down.
    Q_INVOKABLE void setMode(const QString& raw);

    // The dock's window was moved or resized by the user (or the window manager) to `frame`.
    // A free dock that stops moving for kSnapDelayMs with no mouse button held snaps to the
    // overlay's edge it was dropped near; a resize is stored and, attached, carries the
    // overlay's shared edge with it.
    Q_INVOKABLE void moved(const QRectF& frame);
    Q_INVOKABLE void resized(const QRectF& frame);

signals:
    void engineChanged();
    void panelFrameChanged();
    void screenFrameChanged();
    void madeChanged();
    void frameChanged();
    void shownChanged();
    void modeChanged();
    void backgroundOpacityChanged();
    // Pop out: the workspace window is to open and the application to come forward.
    void popOutRequested();
    // The overlay is to take this frame (the user resized a bottom or side dock's shared edge).
    void panelFrameRequested(const QRectF& frame);

private:
    Mode currentMode() const;
    double storedHeight() const;
    double storedWidth() const;
    std::optional<QRectF> visibleScreen() const;
    void make();
    void place();
    void snapCheck();
    // Sets the frame as the program's own layout, which the window's reports do not act on.
    void layOut(const QRectF& frame);
    Settings* settings() const;

    QPointer<Engine> engine_;
    QRectF panel_;
    QRectF screen_;
    QRectF frame_;
    bool made_ = false;
    // A free dock has its first frame; until then it stands where it was made.
    bool freePlaced_ = false;
    bool shown_ = false;
    bool layingOut_ = false;
    QTimer snapTimer_;
};

} // namespace corvela

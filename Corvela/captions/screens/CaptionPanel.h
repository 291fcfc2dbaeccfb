#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QString>

#include <functional>

class QQmlEngine;

namespace corvela {

class Engine;
class WorkspaceDock;

// The caption panel: the frameless, translucent tool window that carries the overlay's card
// (captions/qml/CaptionPanelWindow.qml) above the user's other windows, with the workspace
// dock beside it. One exists per run of the program, made hidden after launch.
//
// It starts 900 x 160, centred 20 under the top of the primary screen's visible area (at
// least 320 x 90), unless a frame saved under "CaptionPanel" in an earlier run replaces it;
// every move and resize is saved there again. It stays on top while the program is inactive
// and "overlayPinned" is on, else it stands at the normal level; at creation it is on top.
// The dock follows the panel's level and its visibility. Main thread only.
class CaptionPanel : public QObject {
    Q_OBJECT

public:
    static constexpr auto kFrameKey = "CaptionPanel";

    // Builds the panel and its card on `engine` in `qml`; both outlive the panel. `prepare`
    // is given the panel's window before its bindings are first evaluated (its palette, which
    // set on a finished window would evaluate again every binding that reads a colour).
    // Without the window (a broken module) the panel logs why and every operation does
    // nothing.
    CaptionPanel(Engine& engine, QQmlEngine& qml, const std::function<void(QObject&)>& prepare = {},
                 QObject* parent = nullptr);
    ~CaptionPanel() override;

    QQuickWindow* window() const { return window_; }
    WorkspaceDock* dock() const;
    bool onTop() const { return onTop_; }

    // Brings the panel (and the dock while it is open) to the front without activating the
    // program.
    void show();
    // Orders the panel and the dock out; the dock's open state is kept for the next show.
    void hide();
    // Hides both while the panel is visible, else shows them.
    void toggleVisible();
    // The workspace dock at `tab` (0 notes, 1 questions), or closed when it shows that tab.
    void toggleDock(int tab);
    // The level rule for the program's activation now.
    void applyLevel(bool appInactive);
    // Places `other` centred 12 under the panel (else above it, else centred on the screen's
    // height, kept 8 inside the visible area) while the panel is visible, then brings it to
    // the front and activates it.
    void presentNearOverlay(QWindow& other);

    // Whether the panel stays on top: only while the program is inactive and pinned.
    [[nodiscard]] static bool onTopFor(bool appInactive, bool pinned) {
        return appInactive && pinned;
    }

signals:
    // The card's close button: the program quits.
    void closeRequested();
    // The card's end button.
    void endRequested();
    void settingsRequested();

private:
    void setOnTop(bool on);
    void saveFrame();

    Engine& engine_;
    QPointer<QQuickWindow> window_;
    bool onTop_ = true;
    bool restoring_ = false;
};

} // namespace corvela

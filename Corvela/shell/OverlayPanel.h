#pragma once

class QWindow;

namespace corvela {

// What the shell asks of the caption overlay and its workspace dock; the live session's
// screens provide it (CaptionOverlayPanel).
class OverlayPanel {
public:
    virtual ~OverlayPanel() = default;
    // Brings the caption panel to the front without activating the program, and the dock
    // too when it is visible.
    virtual void show() = 0;
    // Orders both panels out.
    virtual void hide() = 0;
    // Hides both panels while the caption panel is visible, else shows them.
    virtual void toggleVisible() = 0;
    // Shows the dock at `tab` (0 notes, 1 questions), or hides it when it shows that tab.
    virtual void toggleDock(int tab) = 0;
    // Above other programs' windows while the program is inactive and the user pinned the
    // overlay ("overlayPinned"); at the normal level while it is active.
    virtual void applyLevel(bool appInactive) = 0;
    // Puts `window` beside the visible caption panel on its screen, and brings it forward.
    virtual void presentNearOverlay(QWindow& window) = 0;
};

} // namespace corvela

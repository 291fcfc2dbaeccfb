#pragma once

#include "captions/screens/CaptionPanel.h"
#include "shell/OverlayPanel.h"

namespace corvela {

// The shell's caption overlay: the live session's caption panel and its dock.
class CaptionOverlayPanel final : public OverlayPanel {
public:
    // `engine` and `qml` outlive the panel.
    CaptionOverlayPanel(Engine& engine, QQmlEngine& qml) : panel_(engine, qml) {}

    CaptionPanel& panel() { return panel_; }

    void show() override { panel_.show(); }
    void hide() override { panel_.hide(); }
    void toggleVisible() override { panel_.toggleVisible(); }
    void toggleDock(int tab) override { panel_.toggleDock(tab); }
    void applyLevel(bool appInactive) override { panel_.applyLevel(appInactive); }
    void presentNearOverlay(QWindow& window) override { panel_.presentNearOverlay(window); }

private:
    CaptionPanel panel_;
};

} // namespace corvela

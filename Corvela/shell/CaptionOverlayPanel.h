#pragma once

#include "captions/screens/CaptionPanel.h"
#include "shell/OverlayPanel.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvela {

// The shell's caption overlay: the live session's caption panel and its dock. The panel's
// windows are made when they are first needed (a show, a dock toggle, a window placed beside
// them, or panel()), not with the overlay: most runs start with the start window alone.
// Until then hiding does nothing and the last level asked for is kept for the panel. Main
// thread only.
class CaptionOverlayPanel final : public OverlayPanel {
public:
    // `engine` and `qml` outlive the panel; `prepare` is given the panel's window before its
    // bindings are first evaluated, and `made` is called once with the panel when it has been
    // made.
    CaptionOverlayPanel(Engine& engine, QQmlEngine& qml, std::function<void(QObject&)> prepare,
                        std::function<void(CaptionPanel&)> made)
        : engine_(engine), qml_(qml), prepare_(std::move(prepare)), made_(std::move(made)) {}

    // The panel, made now if it was not yet.
    CaptionPanel& panel();

    void show() override { panel().show(); }
    void hide() override;
    void toggleVisible() override { panel().toggleVisible(); }
    void toggleDock(int tab) override { panel().toggleDock(tab); }
    void applyLevel(bool appInactive) override;
    void presentNearOverlay(QWindow& window) override { panel().presentNearOverlay(window); }

private:
    Engine& engine_;
    QQmlEngine& qml_;
    std::function<void(QObject&)> prepare_;
    std::function<void(CaptionPanel&)> made_;
    std::optional<bool> appInactive_;
    std::unique_ptr<CaptionPanel> panel_;
};

} // namespace corvela

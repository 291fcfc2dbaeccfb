/*
 * Builds the caption panel on first demand, then forwards hides and levels to it.
 */
#include "shell/CaptionOverlayPanel.h"

namespace corvela {

CaptionPanel& CaptionOverlayPanel::panel() {
    if (!panel_) {
        panel_ = std::make_unique<CaptionPanel>(engine_, qml_, prepare_);
        if (appInactive_) {
            panel_->applyLevel(*appInactive_);
        }
        // panel_ is already set, so a callback that calls panel() gets this one, not a second.
        if (made_) {
            made_(*panel_);
        }
    }
    return *panel_;
}

void CaptionOverlayPanel::hide() {
    if (panel_) {
        panel_->hide();
    }
}

void CaptionOverlayPanel::applyLevel(bool appInactive) {
    if (panel_) {
        panel_->applyLevel(appInactive);
    } else {
        // The latest wins: true, then false, leaves false for panel() to apply.
        appInactive_ = appInactive;
    }
}

} // namespace corvela

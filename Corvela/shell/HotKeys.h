#pragma once

#include "shell/HotKeyAction.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct xcb_connection_t;

namespace corvela {

// The three global hot keys, Ctrl+Alt+Super with S (start or end a session), P (pause or
// resume listening) and O (the captions), grabbed on the X11 display (XWayland on Wayland
// desktops) so that they work whichever program is in front. A key another program holds
// is left out and reported once; the others still work. Presses reach onAction on the main
// thread, after the event has been handled. Main thread only.
class HotKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Grabs on `connection`'s first screen; none (no X11 display) makes install() report
    // that global shortcuts are off.
    explicit HotKeys(xcb_connection_t* connection, QObject* parent = nullptr);
    ~HotKeys() override;

    std::function<void(HotKeyAction)> onAction;

    // Grabs the keys and logs "[hotkeys] registered <n> shortcuts"; nothing when installed.
    void install();
    void uninstall();
    bool installed() const { return installed_; }
    int registered() const { return static_cast<int>(grabs_.size()); }

    // The keycode that types `keysym` without a modifier on `connection`; 0 when none.
    static std::uint8_t keycodeOf(xcb_connection_t* connection, std::uint32_t keysym);

    // Hands X11 key presses of the grabbed keys to onAction.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        HotKeyAction action;
        std::uint8_t keycode;
    };

    xcb_connection_t* connection_;
    std::vector<Grab> grabs_;
    bool installed_ = false;
    bool reportedTaken_ = false;
    bool reportedMissing_ = false;
};

} // namespace corvela

#include "shell/HotKeys.h"

#include "settings/AppLog.h"

#include <QMetaObject>
#include <QPointer>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace corvela {
namespace {

constexpr std::uint16_t kModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// Num Lock (Mod2) and Caps Lock must not stop the keys from working.
constexpr std::uint16_t kIgnored[] = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK,
                                      XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};

struct Key {
    HotKeyAction action;
    std::uint32_t keysym; // the lower-case letter
    const char* name;
};
constexpr Key kKeys[] = {
    {HotKeyAction::startStop, 's', "Ctrl+Alt+Super+S"},
    {HotKeyAction::pauseResume, 'p', "Ctrl+Alt+Super+P"},
    {HotKeyAction::overlay, 'o', "Ctrl+Alt+Super+O"},
};

xcb_window_t rootWindow(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

} // namespace

std::uint8_t HotKeys::keycodeOf(xcb_connection_t* connection, std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const std::uint8_t first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(
            connection,
            xcb_get_keyboard_mapping(connection, first, static_cast<std::uint8_t>(count)), nullptr),
        &std::free);
    if (!mapping) {
        return 0;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        if (perCode > 0 && syms[code * perCode] == keysym) {
            return static_cast<std::uint8_t>(first + code);
        }
    }
    return 0;
}

HotKeys::HotKeys(xcb_connection_t* connection, QObject* parent)
    : QObject(parent), connection_(connection) {}

HotKeys::~HotKeys() {
    uninstall();
}

void HotKeys::install() {
    if (installed_) {
        return;
    }
    if (!connection_ || xcb_connection_has_error(connection_)) {
        if (!reportedMissing_) {
            reportedMissing_ = true;
            appLog(QStringLiteral("W"),
                   QStringLiteral("[hotkeys] no X11 display: the global shortcuts are off"));
        }
        return;
    }
    const xcb_window_t root = rootWindow(connection_);
    QStringList taken;
    for (const Key& key : kKeys) {
        const std::uint8_t keycode = keycodeOf(connection_, key.keysym);
        bool grabbed = keycode != 0;
        std::vector<xcb_void_cookie_t> cookies;
        for (const std::uint16_t ignored : kIgnored) {
            if (grabbed) {
                cookies.push_back(xcb_grab_key_checked(
                    connection_, 1, root, static_cast<std::uint16_t>(kModifiers | ignored), keycode,
                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                grabbed = false;
                std::free(error);
            }
        }
        if (grabbed) {
            grabs_.push_back({key.action, keycode});
        } else {
            // Whatever part of it was grabbed is let go: the key stays the other program's.
            if (keycode != 0) {
                for (const std::uint16_t ignored : kIgnored) {
                    xcb_ungrab_key(connection_, keycode, root,
                                   static_cast<std::uint16_t>(kModifiers | ignored));
                }
            }
            taken << QString::fromLatin1(key.name);
        }
    }
    xcb_flush(connection_);
    installed_ = true;
    if (!taken.isEmpty() && !reportedTaken_) {
        reportedTaken_ = true;
        appLog(QStringLiteral("W"),
               QStringLiteral("[hotkeys] taken by another program, left out: ") +
                   taken.join(QStringLiteral(", ")));
    }
    appLog(QStringLiteral("I"), QStringLiteral("[hotkeys] registered ") +
                                    QString::number(grabs_.size()) + QStringLiteral(" shortcuts"));
}

void HotKeys::uninstall() {
    if (connection_ && !xcb_connection_has_error(connection_)) {
        const xcb_window_t root = rootWindow(connection_);
        for (const Grab& grab : grabs_) {
            for (const std::uint16_t ignored : kIgnored) {
                xcb_ungrab_key(connection_, grab.keycode, root,
                               static_cast<std::uint16_t>(kModifiers | ignored));
            }
        }
        xcb_flush(connection_);
    }
    grabs_.clear();
    installed_ = false;
}

bool HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if ((press->state & kModifiers) != kModifiers) {
        return false;
    }
    for (const Grab& grab : grabs_) {
        if (grab.keycode == press->detail) {
            QPointer<HotKeys> self = this;
            const HotKeyAction action = grab.action;
            QMetaObject::invokeMethod(
                this,
                [self, action] {
                    if (self && self->onAction) {
                        self->onAction(action);
                    }
                },
                Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}

} // namespace corvela

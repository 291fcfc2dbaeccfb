#include "platform/shortcuts/X11KeyGrabs.h"

#include <QMetaObject>
#include <QPointer>

#include <xcb/xcb.h>

#include <cstdlib>

namespace corvela {
namespace {

constexpr std::uint16_t kModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// Num Lock (Mod2) and Caps Lock must not stop the keys from working.
constexpr std::uint16_t kIgnored[] = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK,
                                      XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};

xcb_window_t rootWindow(xcb_connection_t* connection) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

void ungrab(xcb_connection_t* connection, xcb_window_t root, std::uint8_t keycode) {
    for (const std::uint16_t ignored : kIgnored) {
        xcb_ungrab_key(connection, keycode, root, static_cast<std::uint16_t>(kModifiers | ignored));
    }
}

} // namespace

X11KeyGrabs::X11KeyGrabs(QString display, QObject* parent)
    : QObject(parent), display_(std::move(display)) {}

X11KeyGrabs::~X11KeyGrabs() {
    disconnect();
}

std::uint8_t X11KeyGrabs::keycodeOf(xcb_connection_t* connection, std::uint32_t keysym) {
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

void X11KeyGrabs::bind(const std::vector<Key>& keys, Pressed pressed, Done done) {
    unbind();
    if (!connection_) {
        const QByteArray name = display_.toLocal8Bit();
        connection_ = xcb_connect(display_.isEmpty() ? nullptr : name.constData(), nullptr);
        if (xcb_connection_has_error(connection_)) {
            disconnect();
            done({.failure = QStringLiteral("no X11 display")});
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                      QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &X11KeyGrabs::readEvents);
    }
    const xcb_window_t root = rootWindow(connection_);
    Bound answer;
    for (const Key& key : keys) {
        const std::uint8_t keycode = keycodeOf(connection_, static_cast<std::uint8_t>(key.letter));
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
            grabs_.push_back({key.id, keycode});
            answer.ids << key.id;
        } else {
            // Whatever part of it was grabbed is let go: the key stays the other client's.
            if (keycode != 0) {
                ungrab(connection_, root, keycode);
            }
            answer.leftOut << keyName(key.letter);
        }
    }
    xcb_flush(connection_);
    pressed_ = std::move(pressed);
    // Events the replies brought in are already read off the socket.
    QMetaObject::invokeMethod(this, &X11KeyGrabs::readEvents, Qt::QueuedConnection);
    done(answer);
}

void X11KeyGrabs::unbind() {
    if (connection_) {
        const xcb_window_t root = rootWindow(connection_);
        for (const Grab& grab : grabs_) {
            ungrab(connection_, root, grab.keycode);
        }
        xcb_flush(connection_);
    }
    grabs_.clear();
    pressed_ = nullptr;
}

void X11KeyGrabs::disconnect() {
    unbind();
    notifier_.reset();
    if (connection_) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

void X11KeyGrabs::readEvents() {
    if (!connection_) {
        return;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            for (Grab& grab : grabs_) {
                if (grab.keycode != key->detail) {
                    continue;
                }
                if (type == XCB_KEY_RELEASE) {
                    grab.releasedAt = key->time;
                } else if ((key->state & kModifiers) == kModifiers &&
                           key->time != grab.releasedAt && pressed_) {
                    // After the event: the action may bind or unbind keys.
                    QPointer<X11KeyGrabs> self = this;
                    QMetaObject::invokeMethod(
                        this,
                        [self, id = grab.id] {
                            if (self && self->pressed_) {
                                self->pressed_(id);
                            }
                        },
                        Qt::QueuedConnection);
                }
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        // The server went away: nothing more comes.
        notifier_.reset();
    }
}

} // namespace corvela

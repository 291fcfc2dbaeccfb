#pragma once

#include "platform/shortcuts/GlobalShortcuts.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace corvela {

// The keys grabbed on an X server's root window over a connection of its own, so that they
// work whatever Qt draws with. A key another client holds is left out and the others still
// work; Num Lock and Caps Lock do not matter; a key held down counts once, not once per
// repeat.
class X11KeyGrabs final : public QObject, public GlobalShortcuts {
    Q_OBJECT

public:
    // The server `display` names (empty: $DISPLAY), connected to when the keys are asked.
    explicit X11KeyGrabs(QString display = {}, QObject* parent = nullptr);
    ~X11KeyGrabs() override;

    void bind(const std::vector<Key>& keys, Pressed pressed, Done done) override;
    void unbind() override;
    QString kind() const override { return QStringLiteral("X11"); }

    // The keycode that types `keysym` without a modifier on `connection`; 0 when none.
    static std::uint8_t keycodeOf(xcb_connection_t* connection, std::uint32_t keysym);

private:
    struct Grab {
        QString id;
        std::uint8_t keycode;
        // The time of the key's last release: a press at that same time is a repeat.
        std::uint32_t releasedAt = 0;
    };

    void readEvents();
    void disconnect();

    QString display_;
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Grab> grabs_;
    Pressed pressed_;
};

} // namespace corvela

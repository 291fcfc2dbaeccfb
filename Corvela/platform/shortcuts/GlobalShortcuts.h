#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvela {

// Keys that work whichever program is in front, held for the program by the desktop: each a
// letter with Ctrl, Alt and Super. The backends are PortalShortcuts (the desktop portal) and
// X11KeyGrabs; tests use FakeGlobalShortcuts. Main thread only.
class GlobalShortcuts {
public:
    struct Key {
        // Stays the same from run to run: the desktop keeps the user's choice under it.
        QString id;
        // What the desktop's shortcut settings show.
        QString description;
        // Lower case; pressed with Ctrl+Alt+Super.
        char letter = 0;
    };
    struct Bound {
        // The keys that work now, in the order asked.
        QStringList ids;
        // The names (keyName) of the keys asked for that were not had: another program holds
        // them, or the user left them out.
        QStringList leftOut;
        // Why no key at all could be had (no display, the portal refused); none otherwise.
        std::optional<QString> failure;
    };
    using Pressed = std::function<void(const QString& id)>;
    using Done = std::function<void(const Bound& bound)>;

    virtual ~GlobalShortcuts() = default;

    // Asks for `keys`, once; `done` gets what was had, possibly before bind returns. From
    // then on every press of a bound key calls `pressed` with its id, after the event.
    virtual void bind(const std::vector<Key>& keys, Pressed pressed, Done done) = 0;
    // Lets every key go; no press is reported after it, nor the answer of a bind still
    // asked. Harmless when nothing is bound.
    virtual void unbind() = 0;
    // The backend's name for the log.
    [[nodiscard]] virtual QString kind() const = 0;

    // "Ctrl+Alt+Super+S" for 's'.
    [[nodiscard]] static QString keyName(char letter);

    // The desktop portal's global shortcuts where `sessionBus` offers them; X11 key grabs on
    // $DISPLAY otherwise (XWayland on Wayland desktops).
    [[nodiscard]] static std::unique_ptr<GlobalShortcuts>
    forThisDesktop(QDBusConnection sessionBus);
};

} // namespace corvela

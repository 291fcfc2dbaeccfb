/*
 * Picks the shortcut backend for the session and spells key names.
 */
#include "platform/shortcuts/GlobalShortcuts.h"

#include "platform/shortcuts/PortalShortcuts.h"
#include "platform/shortcuts/X11KeyGrabs.h"

namespace corvela {

QString GlobalShortcuts::keyName(char letter) {
    return QStringLiteral("Ctrl+Alt+Super+") + QChar::fromLatin1(letter).toUpper();
}

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::forThisDesktop(QDBusConnection sessionBus) {
    // The portal goes first; key grabs are the fallback, made without a check of their own here.
    if (PortalShortcuts::offered(sessionBus)) {
        return std::make_unique<PortalShortcuts>(sessionBus);
    }
    return std::make_unique<X11KeyGrabs>();
}

} // namespace corvela

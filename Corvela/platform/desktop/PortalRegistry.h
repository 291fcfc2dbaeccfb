#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

namespace corvela {

// The desktop portal's registry of programs that run outside a sandbox: it tells the portal
// which application id this connection belongs to, so that the portals (global shortcuts
// first) name the program and keep what the user chose for it. The portal needs this before
// any other portal call of the connection; a portal without the registry (older than 1.19)
// or no portal at all only costs the names.
namespace PortalRegistry {

inline constexpr char kService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kInterface[] = "org.freedesktop.host.portal.Registry";

// Sends the registration of `appId` on `connection` at once, without waiting for the answer
// (the bus keeps the connection's calls in order, so later portal calls come after it);
// `answered` is called on the connection's thread with an empty text once the portal
// accepts it, or the error's text.
void registerApp(QDBusConnection connection, const QString& appId,
                 std::function<void(const QString& error)> answered);

} // namespace PortalRegistry

} // namespace corvela

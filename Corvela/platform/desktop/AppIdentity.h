#pragma once

#include <string_view>

// The program's one identity on the desktop. The reverse-DNS id names its desktop entry,
// metainfo and icon, its D-Bus name, service file and object path, its Wayland app id and
// X11 class, its secrets' schema and its portal registration; the installed files under
// resources/desktop carry the same id in their names. The product name is what the user
// reads in titles, the tray and the desktop's menu.
namespace corvela::AppIdentity {

inline constexpr char kAppId[] = "org.pelnor.Corvela";
inline constexpr char kProductName[] = "Corvela";

// Whether `name` is kAppId, for compile-time checks of places that need a literal.
consteval bool isAppId(std::string_view name) {
    return name == kAppId;
}

} // namespace corvela::AppIdentity

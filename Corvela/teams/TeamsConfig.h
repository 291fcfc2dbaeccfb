#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace corvela {

// The app registration that a Teams connection uses, as the user copied it from their
// organization's directory. Both IDs are kept trimmed and lower-cased.
struct TeamsConfig {
    // The application (client) ID, a GUID.
    QString clientID;
    // The directory (tenant) ID, a GUID, or the organization's domain name.
    QString tenantID;

    bool operator==(const TeamsConfig&) const = default;

    // Finds the client ID and the tenant ID in a block the user pasted from the
    // registration's overview page (or a colleague's share text), by the label written
    // before each GUID, or before a domain name for the tenant; each absent when it cannot
    // be told. Both lower-cased.
    static std::pair<std::optional<QString>, std::optional<QString>> split(const QString& text);

    // Whether `text` is a GUID (either case).
    static bool isGuid(const QString& text);
};

} // namespace corvela

#pragma once

#include <QString>

#include <optional>

namespace corvela {

// A newer release than the running one, as the update feed describes it.
struct AppUpdate {
    QString version;
    std::optional<QString> build;
    // The release's file on the feed's host and its SHA-256 (64 lower-case hex digits).
    QString file;
    QString sha256;
    // The release must be installed before a session may start.
    bool required = false;
    // Release notes in the interface language.
    std::optional<QString> notes;

    // The version, then " (build)" when there is a build.
    QString label() const {
        return build ? version + QStringLiteral(" (") + *build + QStringLiteral(")") : version;
    }
    bool operator==(const AppUpdate&) const = default;
};

} // namespace corvela

#pragma once

#include <QString>

#include <optional>

namespace corvela {

// A stored file the program cannot read is still the only copy of what it held: before the
// program writes anything in its place it is kept beside, under the first free name of
// "<file>.unreadable", "<file>.unreadable-2", …; no copy kept earlier is ever replaced.
class UnreadableFile {
public:
    // Renames `path` to the first free of those names and gives that name; none when the
    // file is missing or cannot be renamed (it is then left as it is).
    [[nodiscard]] static std::optional<QString> setAside(const QString& path);
};

} // namespace corvela

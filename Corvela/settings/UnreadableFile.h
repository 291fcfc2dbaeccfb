#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace corvela {

// A stored file the program cannot read is still the only copy of what it held: before the
// program writes anything in its place it is kept beside, under the first free name of
// "<file>.unreadable", "<file>.unreadable-2", …; no copy kept earlier is ever replaced, not
// even one another program keeps there at the same moment (the core's set_aside_unreadable,
// which the knowledge base's files take too).
class UnreadableFile {
public:
    // Renames `path` to the first free of those names and gives that name; none when the
    // file is missing or cannot be renamed (it is then left as it is). Any thread.
    [[nodiscard]] static std::optional<QString> setAside(const QString& path);

    // Before a stored file is written again or removed: a file at `path` whose bytes are
    // neither empty nor taken by `decodes` still holds what it held, and is set aside first;
    // `kept` is given the name it is kept under. False when it could not be set aside: it must
    // then stay, and nothing is written in its place. A file that cannot be opened holds
    // nothing to keep. Any thread.
    [[nodiscard]] static bool
    keepBeforeWriting(const QString& path, const std::function<bool(const QByteArray&)>& decodes,
                      const std::function<void(const QString& aside)>& kept);
};

} // namespace corvela

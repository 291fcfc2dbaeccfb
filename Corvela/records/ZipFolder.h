#pragma once

#include <QDateTime>
#include <QString>

#include <expected>

namespace corvela {

// Packs a whole folder into "<temporary directory>/export-<UUID>/<name>.zip" (a private
// ExportFolder), for sharing a project or the diagnostics bundle as one file. The archive
// holds the folder itself as its top entry, with every regular file below it, hidden ones
// included, stamped with `modified`. Symbolic links are left out, so nothing outside the
// folder gets in. `name` must be a single file-name component.
//
// Returns the archive's path, or the error to log or show; an archive that could not be
// written whole (a full disk) leaves neither a cut-off file nor its folder. Runs on the calling
// thread for as long as reading the folder takes; call it away from the main thread.
[[nodiscard]] std::expected<QString, QString> zipFolder(const QString& folder, const QString& name,
                                                        const QDateTime& modified);

} // namespace corvela

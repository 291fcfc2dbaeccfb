#pragma once

#include "import/ImportedRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>

namespace corvela {

// A finished import whose record could not be written (a full disk), kept on disk until it is:
// the import as the run handed it over and the record name its first try chose, under which
// every later try writes it. The next launch saves what an earlier run still kept.
//
// The file is one JSON object: "name", "source", "notes", "qa" (strings) and "record", the
// record value (TranscriptRecord) with its title, project, start, end and lines. Files are
// named "import-kept-<seconds since 1970>.json" ("-2" and on after the seconds when that name
// is taken; "import-kept-side-…" under useSideSessionFiles()) and live in $XDG_DATA_HOME/Pelnor,
// or in $XDG_CACHE_HOME/Pelnor when the data folder has no room, private to the user.
// Main thread.
struct KeptImport {
    ImportedRecord record;
    QString name;

    [[nodiscard]] QByteArray toJson() const;
    [[nodiscard]] static std::expected<KeptImport, QString> fromJson(const QByteArray& json);

    // Writes it under a free name in the data folder, else in the cache folder: its path, or
    // the data folder's error text when neither took it.
    [[nodiscard]] std::expected<QString, QString> write() const;
    // The kept imports' files in both places, oldest first.
    [[nodiscard]] static QStringList files();
    // Reads the file at `path`; fails when it is missing or cannot be decoded.
    [[nodiscard]] static std::expected<KeptImport, QString> read(const QString& path);

private:
    [[nodiscard]] std::expected<QString, QString> writeIn(const QString& folder) const;
};

} // namespace corvela

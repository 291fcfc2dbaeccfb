#pragma once

#include "records/TranscriptRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <expected>
#include <optional>

namespace corvela {

// The crash-recovery copy of a running session: the project it is filed under, the live
// record, the caption text and when it was written. The controller rewrites it while the
// session runs and removes it when the session is saved, discarded or the application quits;
// after a crash, recovery at the next launch reads it and makes a record of it.
//
// The file is one compact JSON object with the keys "project", "record", "transcript" and
// "savedAt", in that order, and "recordName" after them for a copy set aside; every date, those
// in the record included, is ISO 8601 text in UTC with whole seconds. The first four keys are
// required when reading; unknown keys are ignored.
// It lives in $XDG_DATA_HOME/Pelnor, private to the user, and is replaced atomically, so a
// crash during a write leaves the old snapshot or the new one. Main thread.
struct SessionSnapshot {
    QString project;
    TranscriptRecord record;
    QString transcript;
    QDateTime savedAt;
    // The record file a failed save began to write (its document may be there, its companions
    // not): the recovery replaces that record instead of adding a second one. None for the
    // copy of a running session.
    std::optional<QString> recordName;

    // $XDG_DATA_HOME/Pelnor/session-in-progress.json, "session-in-progress-side.json" under
    // useSideSessionFiles().
    [[nodiscard]] static QString filePath();

    [[nodiscard]] QByteArray toJson() const;
    [[nodiscard]] static std::expected<SessionSnapshot, QString> fromJson(const QByteArray& json);

    // Creates the folder when needed and replaces the file; the error's text on failure.
    [[nodiscard]] std::expected<void, QString> write() const;
    // A session that could not be saved keeps its copy apart from the next session's, as
    // "<file>.failed-<seconds since 1970>.json" beside the file ("-2" and on after the
    // seconds when that name is taken): the next launch recovers it like an interrupted one.
    // Writes this snapshot under such a name: its path, or the error's text.
    [[nodiscard]] std::expected<QString, QString> writeAside() const;
    // Moves the file at `path` to such a name: its new path, or none when it stays.
    [[nodiscard]] static std::optional<QString> setAside(const QString& path);
    // Reads the file; fails when it is missing or cannot be decoded.
    [[nodiscard]] static std::expected<SessionSnapshot, QString> read();
    // Removes the file; a missing file is an error too, which callers ignore.
    [[nodiscard]] static std::expected<void, QString> remove();

private:
    // The first free name of a copy set aside.
    [[nodiscard]] static QString freeAsideName();
    [[nodiscard]] std::expected<void, QString> writeTo(const QString& path) const;
};

} // namespace corvela

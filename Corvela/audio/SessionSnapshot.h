#pragma once

#include "records/TranscriptRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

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
// crash during a write leaves the old snapshot or the new one. When the data folder refuses a
// copy (a full disk), it goes to the cache folder, where the session's raw audio is kept, and
// the older copy in the data folder is removed; recovery reads both places. Main thread.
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
    // The same name in $XDG_CACHE_HOME/Pelnor, for a copy the data folder had no room for.
    [[nodiscard]] static QString fallbackPath();

    [[nodiscard]] QByteArray toJson() const;
    [[nodiscard]] static std::expected<SessionSnapshot, QString> fromJson(const QByteArray& json);

    // Creates the folder when needed and replaces the file, else writes the copy at
    // fallbackPath(); the other place's copy, now older, is removed. The path written, or the
    // data folder's error text when neither place took it.
    [[nodiscard]] std::expected<QString, QString> write() const;
    // A session that could not be saved keeps its copy apart from the next session's, as
    // "<file>.failed-<seconds since 1970>.json" beside the file ("-2" and on after the
    // seconds when that name is taken): the next launch recovers it like an interrupted one.
    // Writes this snapshot under such a name, beside filePath() or else beside
    // fallbackPath(): its path, or the data folder's error text.
    [[nodiscard]] std::expected<QString, QString> writeAside() const;
    // Moves the file at `path` to such a name in its own folder: its new path, or none when
    // it stays.
    [[nodiscard]] static std::optional<QString> setAside(const QString& path);
    // The running session's copies that can be decoded, at filePath() and fallbackPath(), the
    // newest (by savedAt) first.
    [[nodiscard]] static QStringList runningCopies();
    // The copies set aside in both places, oldest first.
    [[nodiscard]] static QStringList asideCopies();
    // Reads the newest running copy; fails when there is none or it cannot be decoded.
    [[nodiscard]] static std::expected<SessionSnapshot, QString> read();
    // Reads the file at `path`.
    [[nodiscard]] static std::expected<SessionSnapshot, QString> readFrom(const QString& path);
    // Removes the running copies; no copy removed is an error, which callers ignore.
    [[nodiscard]] static std::expected<void, QString> remove();

private:
    // The first free name of a copy set aside beside `path`.
    [[nodiscard]] static QString freeAsideName(const QString& path);
    [[nodiscard]] std::expected<void, QString> writeTo(const QString& path) const;
};

} // namespace corvela

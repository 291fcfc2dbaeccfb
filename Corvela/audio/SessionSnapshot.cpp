/*
 * Turns a session's state into one JSON object on disk and back. write() and writeAside() both go
 * through writeTo(), trying the data folder first and the cache folder second, while readFrom()
 * passes a file's bytes to fromJson(), which checks them before building a snapshot. No state is
 * kept in memory between calls: the files themselves are the state, and runningCopies() ranks them
 * by the time stored inside. The side-run choice enters through fileName() and so reaches both
 * folders alike.
 */
#include "audio/SessionSnapshot.h"

#include "audio/SideSessionFiles.h"
#include "records/JsonObject.h"
#include "runtime/Folders.h"
#include "runtime/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <utility>
#include <vector>

namespace corvela {

namespace {

// Qt::ISODate drops milliseconds, so two snapshots taken within one second carry equal times;
// runningCopies() has to settle such ties.
QString isoText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

QByteArray jsonString(const QString& text) {
    // A one-element array is the simplest way to have Qt quote and escape a string.
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cuts the brackets off: the text a"b comes back as ["a\"b"], and dropping the first and last
    // byte leaves "a\"b". This relies on the compact form, which puts no whitespace inside the
    // brackets.
    return array.mid(1, array.size() - 2);
}

QString fileName() {
    return useSideSessionFiles() ? QStringLiteral("/session-in-progress-side.json")
                                 : QStringLiteral("/session-in-progress.json");
}

// The copies set aside beside `path`.
QStringList asideCopiesBeside(const QString& path) {
    const QFileInfo info(path);
    QStringList paths;
    // The dot before "failed" keeps the two kinds of run apart: the pattern for
    // "session-in-progress" does not match copies of "session-in-progress-side". A missing folder
    // gives an empty list.
    for (const QString& name :
         QDir(info.absolutePath())
             .entryList({info.completeBaseName() + QStringLiteral(".failed-*.json")},
                        QDir::Files)) {
        paths << info.absolutePath() + u'/' + name;
    }
    return paths;
}

} // namespace

QString SessionSnapshot::filePath() {
    return QString::fromStdString((pelnor::UserFolders::dataHome() / "Pelnor").string()) +
           fileName();
}

QString SessionSnapshot::fallbackPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Pelnor") + fileName();
}

QByteArray SessionSnapshot::toJson() const {
    // Parsed and printed again to get the compact form whatever layout record.toJson() uses; the
    // result is spliced in as an object, not as quoted text.
    const QByteArray recordJson =
        QJsonDocument::fromJson(record.toJson()).toJson(QJsonDocument::Compact);
    // Written by hand to keep the keys in their order; Qt's objects sort them.
    return "{\"project\":" + jsonString(project) + ",\"record\":" + recordJson +
           ",\"transcript\":" + jsonString(transcript) +
           ",\"savedAt\":" + jsonString(isoText(savedAt)) +
           (recordName ? ",\"recordName\":" + jsonString(*recordName) : QByteArray()) + "}";
}

// Checks presence, then type, then value, so the error describes the first thing wrong and nothing
// is built from a partly valid object.
std::expected<SessionSnapshot, QString> SessionSnapshot::fromJson(const QByteArray& json) {
    const auto parsed = parseJsonObject(json);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    const QJsonObject& object = *parsed;
    for (const char* key : {"project", "record", "transcript", "savedAt"}) {
        if (!object.contains(QLatin1String(key))) {
            return std::unexpected(QString("missing \"%1\"").arg(key));
        }
    }
    // Checked explicitly because toString() and toObject() give empty values for a wrong type
    // instead of failing.
    if (!object["project"].isString() || !object["transcript"].isString() ||
        !object["savedAt"].isString() || !object["record"].isObject()) {
        return std::unexpected(QString("a member has the wrong type"));
    }
    const QDateTime savedAt = QDateTime::fromString(object["savedAt"].toString(), Qt::ISODate);
    if (!savedAt.isValid()) {
        return std::unexpected(QString("\"savedAt\" is not an ISO 8601 date"));
    }
    auto record = TranscriptRecord::fromJson(QJsonDocument(object["record"].toObject()).toJson());
    if (!record) {
        return std::unexpected(record.error());
    }
    std::optional<QString> recordName;
    // Optional, unlike the four keys above: a missing, empty or non-string name reads as none and
    // does not fail the snapshot.
    if (const QJsonValue name = object["recordName"];
        name.isString() && !name.toString().isEmpty()) {
        recordName = name.toString();
    }
    return SessionSnapshot{object["project"].toString(), std::move(*record),
                           object["transcript"].toString(), savedAt, std::move(recordName)};
}

// The new copy is complete before the other place's copy is deleted, so a crash between the two
// steps leaves both. A failed delete is ignored: the leftover has an older savedAt and sorts
// behind the new one in runningCopies().
std::expected<QString, QString> SessionSnapshot::write() const {
    auto written = writeTo(filePath());
    if (written) {
        QFile::remove(fallbackPath());
        return filePath();
    }
    if (!writeTo(fallbackPath())) {
        return std::unexpected(written.error());
    }
    QFile::remove(filePath());
    return fallbackPath();
}

// For "session-in-progress.json" at second 1000 this tries "session-in-progress.failed-1000.json",
// then "session-in-progress.failed-1000-2.json", then "-3". The name is looked up but not
// reserved, so it should be used at once.
QString SessionSnapshot::freeAsideName(const QString& path) {
    const QFileInfo info(path);
    const QString aside = info.absolutePath() + u'/' + info.completeBaseName() +
                          QStringLiteral(".failed-") +
                          QString::number(QDateTime::currentSecsSinceEpoch());
    // Another copy may have been set aside in the same second: it is never replaced.
    for (int n = 1;; ++n) {
        const QString target =
            aside + (n == 1 ? QString() : u'-' + QString::number(n)) + QStringLiteral(".json");
        if (!QFileInfo::exists(target)) {
            return target;
        }
    }
}

// Leaves the running copies in place, unlike write(). The fallback gets a name of its own, since
// the names taken in the two folders can differ.
std::expected<QString, QString> SessionSnapshot::writeAside() const {
    const QString path = freeAsideName(filePath());
    auto written = writeTo(path);
    if (written) {
        return path;
    }
    const QString fallback = freeAsideName(fallbackPath());
    if (!writeTo(fallback)) {
        return std::unexpected(written.error());
    }
    return fallback;
}

std::optional<QString> SessionSnapshot::setAside(const QString& path) {
    const QString target = freeAsideName(path);
    // QFile::rename() does not overwrite an existing target, so a name taken in the meantime makes
    // this fail instead of destroying a copy.
    if (!QFile::rename(path, target)) {
        return std::nullopt;
    }
    return target;
}

std::expected<void, QString> SessionSnapshot::writeTo(const QString& path) const {
    const QString folder = QFileInfo(path).absolutePath();
    if (const auto reason = pelnor::make_folders(QFile::encodeName(folder).toStdString())) {
        return std::unexpected(QString("cannot create the folder %1: %2")
                                   .arg(folder, QString::fromStdString(*reason)));
    }
    // Applied on each write, so a folder that already existed with wider permissions is narrowed
    // to its owner too.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return std::unexpected(file.errorString());
    }
    // Set before the text is written, so that the session's words are not readable by other users
    // even in the temporary file.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray data = toJson();
    // A short write returns before commit(); QSaveFile then discards its temporary file and the
    // previous snapshot stays as it was.
    if (file.write(data) != data.size() || !file.commit()) {
        return std::unexpected(file.errorString());
    }
    return {};
}

QStringList SessionSnapshot::runningCopies() {
    std::vector<std::pair<QDateTime, QString>> copies;
    for (const QString& path : {filePath(), fallbackPath()}) {
        // A copy that cannot be opened or decoded is left out, not deleted.
        if (const auto snapshot = readFrom(path)) {
            copies.emplace_back(snapshot->savedAt, path);
        }
    }
    // Stable: of two copies written in the same second, the data folder's first.
    std::ranges::stable_sort(copies,
                             [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList paths;
    for (const auto& [savedAt, path] : copies) {
        paths << path;
    }
    return paths;
}

QStringList SessionSnapshot::asideCopies() {
    QStringList paths = asideCopiesBeside(filePath()) + asideCopiesBeside(fallbackPath());
    // Their names hold the seconds they were set aside at.
    std::ranges::stable_sort(paths, [](const QString& a, const QString& b) {
        // Compares names without their folders, so copies from both places are interleaved by
        // time. Text order matches the order of the seconds while they have the same number of
        // digits.
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });
    return paths;
}

std::expected<SessionSnapshot, QString> SessionSnapshot::read() {
    const QStringList copies = runningCopies();
    // With no decodable copy, filePath() is still read for the sake of its error: it tells a file
    // that cannot be opened from one that is damaged.
    return readFrom(copies.isEmpty() ? filePath() : copies.front());
}

std::expected<SessionSnapshot, QString> SessionSnapshot::readFrom(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(file.errorString());
    }
    return fromJson(file.readAll());
}

std::expected<void, QString> SessionSnapshot::remove() {
    QFile file(filePath());
    const bool removed = file.remove();
    // The fallback's removal stands first in the condition so that it is attempted even when the
    // data folder's copy was removed; the other order would skip it. The error text is the data
    // folder's.
    if (!QFile::remove(fallbackPath()) && !removed) {
        return std::unexpected(file.errorString());
    }
    return {};
}

} // namespace corvela

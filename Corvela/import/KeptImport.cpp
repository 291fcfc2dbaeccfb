/*
 * Keeps a finished import on disk as one JSON file and reads it back. write() tries the data
 * folder and then the cache folder through writeIn(), which stores what toJson() gives; files()
 * lists what lies in both folders, and read() passes a file's bytes to fromJson(). The object's
 * keys are shared by toJson() and fromJson(), and the name prefix by writeIn() and files(), so
 * each pair has to change together.
 */
#include "import/KeptImport.h"

#include "audio/SideSessionFiles.h"
#include "records/JsonObject.h"
#include "runtime/Folders.h"
#include "runtime/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace corvela {

namespace {

QString dataFolder() {
    return QString::fromStdString((pelnor::UserFolders::dataHome() / "Pelnor").string());
}

QString cacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Pelnor");
}

// Used both for naming new files and for the pattern that finds them; files kept under a changed
// prefix would no longer be listed.
QString prefix() {
    return useSideSessionFiles() ? QStringLiteral("import-kept-side-")
                                 : QStringLiteral("import-kept-");
}

} // namespace

QByteArray KeptImport::toJson() const {
    TranscriptRecord value;
    value.title = record.title;
    value.project = record.project;
    value.start = record.start;
    value.end = record.end;
    value.lines = record.lines;
    // The record's own JSON is parsed again so that it nests as an object; put in as text it would
    // be a string, which fromJson() refuses.
    const QJsonObject object{
        {QStringLiteral("name"), name},
        {QStringLiteral("source"), record.source},
        {QStringLiteral("notes"), record.notes},
        {QStringLiteral("qa"), record.qa},
        {QStringLiteral("record"), QJsonDocument::fromJson(value.toJson()).object()},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::expected<KeptImport, QString> KeptImport::fromJson(const QByteArray& json) {
    const auto parsed = parseJsonObject(json);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    const QJsonObject& object = *parsed;
    // Each key has to be there as a string, but may be empty: an import without notes or Q&A is
    // valid.
    for (const char* key : {"name", "source", "notes", "qa"}) {
        if (!object[QLatin1String(key)].isString()) {
            return std::unexpected(QString("\"%1\" is missing or not a string").arg(key));
        }
    }
    // An empty name is refused, because the name is what a later try writes the record under.
    if (!object["record"].isObject() || object["name"].toString().isEmpty()) {
        return std::unexpected(QString("no record or no name"));
    }
    auto value = TranscriptRecord::fromJson(QJsonDocument(object["record"].toObject()).toJson());
    if (!value) {
        return std::unexpected(value.error());
    }
    return KeptImport{.record = {.project = value->project,
                                 .title = value->title,
                                 .start = value->start,
                                 .end = value->end,
                                 .source = object["source"].toString(),
                                 .lines = std::move(value->lines),
                                 .notes = object["notes"].toString(),
                                 .qa = object["qa"].toString()},
                      .name = object["name"].toString()};
}

std::expected<QString, QString> KeptImport::write() const {
    // The first error is held on to, so that when both folders fail the caller hears about the
    // data folder, the place the file was meant for.
    auto written = writeIn(dataFolder());
    if (written) {
        return written;
    }
    if (auto fallback = writeIn(cacheFolder())) {
        return fallback;
    }
    return written;
}

std::expected<QString, QString> KeptImport::writeIn(const QString& folder) const {
    if (const auto reason = pelnor::make_folders(QFile::encodeName(folder).toStdString())) {
        return std::unexpected(QString("cannot create the folder %1: %2")
                                   .arg(folder, QString::fromStdString(*reason)));
    }
    // Also applied to a folder that was there before, so that it is private to the user either
    // way.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString stem =
        folder + u'/' + prefix() + QString::number(QDateTime::currentSecsSinceEpoch());
    QString path = stem + QStringLiteral(".json");
    // Two imports kept within the same second would share a name; the second becomes
    // "<seconds>-2.json", the third "<seconds>-3.json".
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = stem + u'-' + QString::number(n) + QStringLiteral(".json");
    }
    // QSaveFile writes to a temporary file and moves it to `path` on commit, so a full disk leaves
    // no half-written import under a name that files() would list.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return std::unexpected(file.errorString());
    }
    // Set before the first byte is written, so the transcript is not readable by others in the
    // meantime.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray data = toJson();
    // After a short write commit() is not reached, and the temporary file is dropped with `file`.
    if (file.write(data) != data.size() || !file.commit()) {
        return std::unexpected(file.errorString());
    }
    return path;
}

QStringList KeptImport::files() {
    QStringList paths;
    for (const QString& folder : {dataFolder(), cacheFolder()}) {
        for (const QString& name :
             QDir(folder).entryList({prefix() + QStringLiteral("*.json")}, QDir::Files)) {
            paths << folder + u'/' + name;
        }
    }
    // Their names hold the seconds they were kept at.
    std::ranges::stable_sort(paths, [](const QString& a, const QString& b) {
        // Compares the bare names, since whole paths would sort by folder first. The sort is
        // stable, so of two equal names the one in the data folder comes first.
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });
    return paths;
}

std::expected<KeptImport, QString> KeptImport::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(file.errorString());
    }
    return fromJson(file.readAll());
}

} // namespace corvela

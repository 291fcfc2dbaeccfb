#include "audio/SessionSnapshot.h"

#include "audio/SideSessionFiles.h"
#include "runtime/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace corvela {

namespace {

QString isoText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

QByteArray jsonString(const QString& text) {
    // A one-element array is the simplest way to have Qt quote and escape a string.
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QString SessionSnapshot::filePath() {
    const QString folder =
        QString::fromStdString((pelnor::UserFolders::dataHome() / "Pelnor").string());
    return folder +
           (useSideSessionFiles() ? "/session-in-progress-side.json" : "/session-in-progress.json");
}

QByteArray SessionSnapshot::toJson() const {
    const QByteArray recordJson =
        QJsonDocument::fromJson(record.toJson()).toJson(QJsonDocument::Compact);
    // Written by hand to keep the keys in their order; Qt's objects sort them.
    return "{\"project\":" + jsonString(project) + ",\"record\":" + recordJson +
           ",\"transcript\":" + jsonString(transcript) +
           ",\"savedAt\":" + jsonString(isoText(savedAt)) +
           (recordName ? ",\"recordName\":" + jsonString(*recordName) : QByteArray()) + "}";
}

std::expected<SessionSnapshot, QString> SessionSnapshot::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (!document.isObject()) {
        return std::unexpected(error.error != QJsonParseError::NoError ? error.errorString()
                                                                       : "not a JSON object");
    }
    const QJsonObject object = document.object();
    for (const char* key : {"project", "record", "transcript", "savedAt"}) {
        if (!object.contains(QLatin1String(key))) {
            return std::unexpected(QString("missing \"%1\"").arg(key));
        }
    }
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
    if (const QJsonValue name = object["recordName"];
        name.isString() && !name.toString().isEmpty()) {
        recordName = name.toString();
    }
    return SessionSnapshot{object["project"].toString(), std::move(*record),
                           object["transcript"].toString(), savedAt, std::move(recordName)};
}

std::expected<void, QString> SessionSnapshot::write() const {
    return writeTo(filePath());
}

QString SessionSnapshot::freeAsideName() {
    const QFileInfo info(filePath());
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

std::expected<QString, QString> SessionSnapshot::writeAside() const {
    const QString path = freeAsideName();
    if (auto written = writeTo(path); !written) {
        return std::unexpected(written.error());
    }
    return path;
}

std::optional<QString> SessionSnapshot::setAside(const QString& path) {
    const QString target = freeAsideName();
    if (!QFile::rename(path, target)) {
        return std::nullopt;
    }
    return target;
}

std::expected<void, QString> SessionSnapshot::writeTo(const QString& path) const {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return std::unexpected(QString("cannot create the folder %1").arg(folder));
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return std::unexpected(file.errorString());
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray data = toJson();
    if (file.write(data) != data.size() || !file.commit()) {
        return std::unexpected(file.errorString());
    }
    return {};
}

std::expected<SessionSnapshot, QString> SessionSnapshot::read() {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(file.errorString());
    }
    return fromJson(file.readAll());
}

std::expected<void, QString> SessionSnapshot::remove() {
    QFile file(filePath());
    if (!file.remove()) {
        return std::unexpected(file.errorString());
    }
    return {};
}

} // namespace corvela

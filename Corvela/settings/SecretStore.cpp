#include "settings/SecretStore.h"

#include "runtime/UserFolders.h"
#include "settings/AppLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

namespace corvela {

SecretStore::SecretStore(std::shared_ptr<SecretBackend> backend, QString legacyFilePath,
                         std::function<void()> requestUpload)
    : backend_(std::move(backend)), legacyFilePath_(std::move(legacyFilePath)),
      requestUpload_(std::move(requestUpload)) {}

QString SecretStore::standardLegacyFilePath() {
    return QString::fromStdString(
        (pelnor::UserFolders::dataHome() / "Pelnor/secrets.json").string());
}

QString SecretStore::value(const QString& name) {
    std::call_once(legacyMoved_, [this] { moveLegacyFile(); });
    return QString::fromStdString(backend_->read(name.toStdString()).value_or(std::string()));
}

bool SecretStore::setValue(const QString& name, const QString& value) {
    std::call_once(legacyMoved_, [this] { moveLegacyFile(); });
    return store(name, value);
}

QMap<QString, QString> SecretStore::allEntries() {
    std::call_once(legacyMoved_, [this] { moveLegacyFile(); });
    QMap<QString, QString> entries;
    for (const auto& [name, value] : backend_->list().value_or({})) {
        if (!value.empty()) {
            entries.insert(QString::fromStdString(name), QString::fromStdString(value));
        }
    }
    return entries;
}

bool SecretStore::available() {
    return backend_->list().has_value();
}

bool SecretStore::store(const QString& name, const QString& value) {
    const std::string key = name.toStdString();
    const std::string trimmed = value.trimmed().toStdString();
    const bool done = trimmed.empty() ? backend_->erase(key) : backend_->write(key, trimmed);
    // A store that says yes but keeps something else has not stored the key.
    const bool kept = done && backend_->read(key) == trimmed;
    if (!kept) {
        appLog(QStringLiteral("W"), QStringLiteral("[secrets] could not store ") + name);
    }
    return kept;
}

void SecretStore::moveLegacyFile() {
    QFile file(legacyFilePath_);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!document.isObject()) {
        return;
    }
    const QJsonObject members = document.object();
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (!it.value().isString()) {
            return;
        }
    }
    int moved = 0;
    bool everyOne = true;
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it.value().toString().trimmed().isEmpty()) {
            continue;
        }
        if (store(it.key(), it.value().toString())) {
            ++moved;
            appLog(QStringLiteral("I"), QStringLiteral("[secrets] migrated ") + it.key());
        } else {
            everyOne = false;
        }
    }
    // The file is the only copy of an entry that could not be stored: it stays for the next
    // launch.
    if (everyOne) {
        QFile::remove(legacyFilePath_);
    }
    if (moved > 0 && requestUpload_) {
        if (auto* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, requestUpload_, Qt::QueuedConnection);
        }
    }
}

} // namespace corvela

/*
 * Keeps the synced settings and one JSON file in the sync folder in step, in both directions. Once
 * start() has set filePath_, watcher signals lead to pull(), which decodes the file and hands a
 * newer one to applyShared(), while changed settings lead to defaultsChanged(), which waits and
 * then calls upload(). Both applyShared() and upload() store the file's time under kAppliedAt, so
 * a device does not apply its own upload again. Both also refresh lastSnapshot_, so values that
 * were just applied or uploaded start no further upload.
 */
#include "settings/SyncFolderSettings.h"

#include "settings/AppLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSysInfo>
#include <QTimeZone>

namespace corvela {
namespace {

const QStringList kSyncedNames = {"apiBaseUrl", "apiModel",      "pinnedRecords", "projectOrder",
                                  "userName",   "keepRecording", "teamsClientID", "teamsTenantID"};
// A provider check's signature is keyed with this installation's own secret, so it stays on the
// device: another device's signature would only ever read as not checked here, and each would
// keep undoing the other's check.
const QStringList kSyncedPrefixes = {"apiBaseUrl_", "apiModel_", "apiModels_"};
// Holds, in seconds since the epoch, the time of the file last applied or written here. isSynced()
// refuses this name, so each device keeps its own mark.
const QString kAppliedAt = QStringLiteral("cloudSettingsAppliedAt");

QString deviceName() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

// After the two checks only a QStringList can be left. A further alternative in Value needs its
// own branch here, or std::get throws.
QJsonValue toJson(const SyncFolderSettings::Value& value) {
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    return QJsonArray::fromStringList(std::get<QStringList>(value));
}

// Numbers, objects and null give none, and so does a list with a single item that is not text.
// decode() then refuses the whole file.
std::optional<SyncFolderSettings::Value> fromJson(const QJsonValue& value) {
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isString()) {
        return value.toString();
    }
    if (value.isArray()) {
        QStringList texts;
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isString()) {
                return std::nullopt;
            }
            texts.append(item.toString());
        }
        return texts;
    }
    return std::nullopt;
}

// The QVariant takes the type the variant holds, which is what syncedDefaults() selects on when it
// reads the setting back.
QVariant toVariant(const SyncFolderSettings::Value& value) {
    return std::visit([](const auto& v) { return QVariant::fromValue(v); }, value);
}

} // namespace

SyncFolderSettings::SyncFolderSettings(Settings& settings, SecretStore& secrets,
                                       std::shared_ptr<pelnor::Clock> clock, QObject* parent)
    : QObject(parent), settings_(settings), secrets_(secrets), clock_(std::move(clock)) {}

// Filters both directions: a name refused here is neither uploaded nor taken from a file.
bool SyncFolderSettings::isSynced(const QString& name) {
    if (kSyncedNames.contains(name)) {
        return true;
    }
    // "apiModels_x" needs a prefix of its own, because "apiModel_" has an underscore where that
    // name has its "s".
    for (const QString& prefix : kSyncedPrefixes) {
        if (name.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

SyncFolderSettings::Values SyncFolderSettings::syncedDefaults() const {
    Values values;
    // Registered defaults are included, so a setting the user never touched is uploaded too and
    // becomes a stored value on the device that applies it.
    const QVariantMap all = settings_.allValues();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!isSynced(it.key())) {
            continue;
        }
        switch (it.value().typeId()) {
        case QMetaType::QString:
            values.insert(it.key(), it.value().toString());
            break;
        case QMetaType::QStringList:
            values.insert(it.key(), it.value().toStringList());
            break;
        case QMetaType::Bool:
            values.insert(it.key(), it.value().toBool());
            break;
        default:
            break; // numbers, bytes and the rest are not synced
        }
    }
    return values;
}

// The time is written in UTC and whole seconds, the precision kAppliedAt is compared in. "secrets"
// is written even when empty, because decode() demands all four members.
QByteArray SyncFolderSettings::encode(const Payload& payload) {
    QJsonObject defaults;
    for (auto it = payload.defaults.begin(); it != payload.defaults.end(); ++it) {
        defaults.insert(it.key(), toJson(it.value()));
    }
    QJsonObject secrets;
    for (auto it = payload.secrets.begin(); it != payload.secrets.end(); ++it) {
        secrets.insert(it.key(), it.value());
    }
    const QJsonObject file{
        {QStringLiteral("defaults"), defaults},
        {QStringLiteral("device"), payload.device},
        {QStringLiteral("secrets"), secrets},
        {QStringLiteral("updatedAt"),
         payload.updatedAt.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
    };
    return QJsonDocument(file).toJson(QJsonDocument::Compact);
}

// All or nothing: a missing member, an invalid time or one value of an unsupported type refuses
// the file, so applyShared() never sees half a payload. Bytes cut off in mid-transfer do not parse
// to an object and end at the first check.
std::optional<SyncFolderSettings::Payload> SyncFolderSettings::decode(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject file = document.object();
    const QJsonValue defaults = file.value(u"defaults");
    const QJsonValue device = file.value(u"device");
    const QJsonValue secrets = file.value(u"secrets");
    const QJsonValue updatedAt = file.value(u"updatedAt");
    if (!defaults.isObject() || !device.isString() || !secrets.isObject() ||
        !updatedAt.isString()) {
        return std::nullopt;
    }
    Payload payload;
    payload.updatedAt = QDateTime::fromString(updatedAt.toString(), Qt::ISODate);
    if (!payload.updatedAt.isValid()) {
        return std::nullopt;
    }
    payload.device = device.toString();
    const QJsonObject values = defaults.toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        auto value = fromJson(it.value());
        if (!value) {
            return std::nullopt;
        }
        payload.defaults.insert(it.key(), *value);
    }
    const QJsonObject entries = secrets.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isString()) {
            return std::nullopt;
        }
        payload.secrets.insert(it.key(), it.value().toString());
    }
    return payload;
}

// Reads the setting at every call and depends neither on start() nor on the "icloudSync" switch.
std::optional<QString> SyncFolderSettings::syncKbFolder() const {
    const QString folder = settings_.string(QStringLiteral("syncFolder"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return std::nullopt;
    }
    const QString kb = folder + QStringLiteral("/Documents/kb");
    QDir().mkpath(kb);
    return kb;
}

void SyncFolderSettings::start(Host* host) {
    host_ = host;
    const QString folder = settings_.string(QStringLiteral("syncFolder"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return;
    }
    if (!settings_.boolean(QStringLiteral("icloudSync"), true)) {
        return;
    }
    // From here on pull(), upload() and defaultsChanged() are active; each returns at once while
    // the path is unset.
    filePath_ = folder + QStringLiteral("/settings.json");
    lastSnapshot_ = syncedDefaults();
    pull(true);
    watch();
    // Connected after the launch pull, so the values that pull stores start no delayed upload. The
    // queued connection brings the call to this object's thread, whichever thread wrote the
    // setting.
    connect(
        &settings_, &Settings::changed, this, [this] { defaultsChanged(); }, Qt::QueuedConnection);
}

void SyncFolderSettings::watch() {
    // The folder is watched as well as the file, so a file that appears later or is replaced by a
    // rename is still noticed.
    watcher_.addPath(QFileInfo(*filePath_).absolutePath());
    if (QFileInfo::exists(*filePath_)) {
        watcher_.addPath(*filePath_);
    }
    auto changed = [this] {
        // A file replaced by a rename drops out of the watch list; take it up again.
        if (QFileInfo::exists(*filePath_) && !watcher_.files().contains(*filePath_)) {
            watcher_.addPath(*filePath_);
        }
        // An upload from this device also ends up here; its time equals the stored mark, so
        // nothing is applied.
        pull(false);
    };
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
}

void SyncFolderSettings::pull(bool launch) {
    if (!filePath_) {
        return;
    }
    QFile file(*filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        // When the file cannot be opened, a launch writes one only if the secret store has
        // entries. Otherwise it waits for a change of a synced setting.
        if (launch && !secrets_.allEntries().isEmpty()) {
            upload();
        }
        return;
    }
    const auto payload = decode(file.readAll());
    if (!payload) {
        return;
    }
    const double appliedAt = settings_.number(kAppliedAt, 0);
    // The file must be more than one second newer than the mark: with a mark of 1000, a file of
    // 1001 is skipped and one of 1002 is applied.
    if (static_cast<double>(payload->updatedAt.toSecsSinceEpoch()) > appliedAt + 1) {
        applyShared(*payload);
    }
    if (launch) {
        // Read after a newer file was applied, so an upload from here carries that file's values
        // along with the local extras. Only missing keys count, not differing values, and one is
        // enough because upload() writes the whole set.
        const Values local = syncedDefaults();
        for (auto it = local.begin(); it != local.end(); ++it) {
            if (!payload->defaults.contains(it.key())) {
                appLog(QStringLiteral("I"),
                       QStringLiteral("[cloud-settings] this device has settings the shared file "
                                      "lacks"));
                upload();
                break;
            }
        }
    }
}

void SyncFolderSettings::applyShared(const Payload& payload) {
    // Stops direct calls of defaultsChanged() while values are being stored. The queued ones
    // arrive after the flag is cleared and are stopped by the snapshot comparison instead.
    applying_ = true;
    for (auto it = payload.defaults.begin(); it != payload.defaults.end(); ++it) {
        // Files of earlier versions also hold the signatures, which are no longer shared.
        if (isSynced(it.key())) {
            settings_.setValue(it.key(), toVariant(it.value()));
        }
    }
    if (host_) {
        host_->reloadTeamsFromSettings();
    }
    settings_.setValue(kAppliedAt, static_cast<double>(payload.updatedAt.toSecsSinceEpoch()));
    // Must follow the stored values, or they would look like local changes. A synced setting that
    // the host calls below alter still differs from this snapshot and is uploaded later.
    lastSnapshot_ = syncedDefaults();
    if (host_) {
        host_->applyAiSettings();
        host_->askAiConsentIfNeeded();
        host_->settingsChanged();
    }
    appLog(QStringLiteral("I"),
           QStringLiteral("[cloud-settings] applied settings from %1 (%2)")
               .arg(payload.device,
                    payload.updatedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                        QStringLiteral(" +0000")));
    applying_ = false;
    if (!payload.secrets.isEmpty()) {
        upload(); // the shared file should not go on holding keys
    }
}

void SyncFolderSettings::upload() {
    if (!filePath_) {
        return;
    }
    Payload payload;
    // The cast drops any fraction of a second, so the file and the mark stored below hold the same
    // time.
    payload.updatedAt =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(clock_->now()), QTimeZone::UTC);
    payload.device = deviceName();
    payload.defaults = syncedDefaults();
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // at any step of the chain leaves the previous file in place.
    QSaveFile file(*filePath_);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(encode(payload)) >= 0 && file.commit();
    // Mark and snapshot stay as they were, so the next settings change finds the difference again
    // and makes another attempt.
    if (!written) {
        appLog(QStringLiteral("W"),
               QStringLiteral("[cloud-settings] upload failed: ") + file.errorString());
        return;
    }
    // Storing the mark emits changed() too; the snapshot set next matches the settings, so this
    // does not lead to another upload.
    settings_.setValue(kAppliedAt, static_cast<double>(payload.updatedAt.toSecsSinceEpoch()));
    lastSnapshot_ = payload.defaults;
    appLog(QStringLiteral("I"), QStringLiteral("[cloud-settings] uploaded (%1 settings, 0 keys)")
                                    .arg(payload.defaults.size()));
}

void SyncFolderSettings::defaultsChanged() {
    if (!filePath_ || applying_) {
        return;
    }
    // Each change makes the earlier waits stale. With changes at 0 s and 2 s, the wait ending at 3
    // s finds a newer generation and stops, and the one ending at 5 s goes on.
    const quint64 generation = ++uploadGeneration_;
    QPointer<SyncFolderSettings> self(this);
    clock_->sleep(kUploadDelay).then([self, generation](const auto&) {
        // Whichever thread ends the wait, the members are touched only on the application object's
        // thread. The QPointer covers this object being destroyed meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation] {
                if (!self || generation != self->uploadGeneration_) {
                    return; // a later change restarted the wait
                }
                if (!self->lastSnapshot_ || *self->lastSnapshot_ != self->syncedDefaults()) {
                    self->upload();
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvela

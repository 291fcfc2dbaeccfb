#pragma once

#include "runtime/Clock.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace corvela {

// Keeps a chosen set of settings equal on all the user's computers through a sync folder
// that the user picks ("syncFolder"; any folder that a sync client keeps in step). Each
// computer writes its synced settings into "settings.json" at the folder's root and applies
// the file when another one has written a newer one. The synced settings are the endpoints,
// models, model lists and verification signatures of the providers, the pinned records, the
// project order, the user's name, the keep-recording switch and the Teams app registration.
//
// Keys and sign-ins never travel through the file: it is written with an empty "secrets"
// object, and entries that a file brings in are not taken (anything that can write to the
// folder could plant them); such a file is rewritten without them.
//
// Lives on the main thread; every member must be called there.
class SyncFolderSettings : public QObject {
    Q_OBJECT
public:
    // One synced value: a text, a switch or a list of texts.
    using Value = std::variant<QString, bool, QStringList>;
    using Values = QMap<QString, Value>;

    // The decoded file.
    struct Payload {
        QDateTime updatedAt;
        QString device;
        Values defaults;
        QMap<QString, QString> secrets;
    };

    // What the sync asks of the session controller once a file was applied.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void applyAiSettings() = 0;
        virtual void askAiConsentIfNeeded() = 0;
        virtual void reloadTeamsFromSettings() = 0;
        virtual void settingsChanged() = 0;
    };

    static constexpr std::chrono::seconds kUploadDelay{3};

    SyncFolderSettings(Settings& settings, SecretStore& secrets,
                       std::shared_ptr<pelnor::Clock> clock, QObject* parent = nullptr);

    // Remembers the host and starts the sync when a sync folder is set and exists and
    // "icloudSync" is on (absent counts as on); both are read only here.
    void start(Host* host);

    // Asks for an upload kUploadDelay after the last of a burst of changes; none when the
    // synced settings are back where they were. Nothing happens before the sync started
    // or while a file is being applied.
    void defaultsChanged();

    // "Documents/kb" in the sync folder, made when missing; none without a sync folder.
    std::optional<QString> syncKbFolder() const;

    // The settings file, or none until the sync started.
    std::optional<QString> filePath() const { return filePath_; }

    static bool isSynced(const QString& name);
    // The synced settings as every key reads them, registered defaults included.
    Values syncedDefaults() const;

    static QByteArray encode(const Payload& payload);
    // None when the bytes are not a complete settings file.
    static std::optional<Payload> decode(const QByteArray& bytes);

    // Reads the file and applies it when it is newer; `launch` adds the checks of a start.
    void pull(bool launch);

private:
    void applyShared(const Payload& payload);
    void upload();
    void watch();

    Settings& settings_;
    SecretStore& secrets_;
    std::shared_ptr<pelnor::Clock> clock_;
    Host* host_ = nullptr;
    std::optional<QString> filePath_;
    QFileSystemWatcher watcher_;
    bool applying_ = false;
    std::optional<Values> lastSnapshot_;
    quint64 uploadGeneration_ = 0;
};

} // namespace corvela

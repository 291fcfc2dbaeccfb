#pragma once

#include "shell/update/AppUpdate.h"

#include "runtime/Clock.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace corvela {

// Finds out whether a newer release exists and whether it must be installed before going
// on. It reads two JSON documents under the feed's address (a setting of the build): the
// versions document "/corvela/versions.json" (whether updates are enforced) and the latest
// download "/corvela/downloads/latest.json" (the newest release, its file and SHA-256).
// The feed is read over HTTPS (plain HTTP only on the loopback address, for tests), and a
// redirect to another host is refused. Nothing is shown or logged for a failed fetch or a
// rejected document; the update an earlier check published is then withdrawn.
// Main thread only.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kCadence{21'600};
    static constexpr std::chrono::seconds kFetchTimeout{8};

    struct Versions {
        bool enforce = true;
        bool operator==(const Versions&) const = default;
    };
    struct Direct {
        QString version;
        QString build;
        QString file;
        QString sha256;
        QString minimumSystem;
        QHash<QString, QString> notes;
        bool operator==(const Direct&) const = default;
    };

    // `feed` is the scheme and host (and port) of the update feed; an empty or unsafe one
    // (not HTTPS, unless on the loopback address) makes every check find nothing.
    UpdateChecker(QUrl feed, QString runningVersion, QString runningBuild,
                  std::shared_ptr<QNetworkAccessManager> network,
                  std::shared_ptr<pelnor::Clock> clock, QObject* parent = nullptr);

    const std::optional<AppUpdate>& update() const { return update_; }
    bool checking() const { return checking_; }
    const QUrl& feed() const { return feed_; }
    const QString& runningBuild() const { return runningBuild_; }

    // Starts a check when none runs and more than six hours passed since the last began.
    void checkIfDue();
    // One whole check; the notes are picked for the interface language.
    QCoro::Task<> check();
    // Checks never run (demo mode).
    void setDisabled(bool disabled) { disabled_ = disabled; }

    // Helpers, pure.
    static Versions parseVersionsFeed(const std::optional<QByteArray>& body);
    static std::optional<Direct> parseDirectRelease(const QByteArray& body);
    static std::vector<long long> versionParts(const QString& version);
    static bool isNewer(const QString& a, const QString& b);
    static bool isNewerRelease(const QString& version, const QString& build,
                               const QString& runningVersion, const QString& runningBuild);
    static std::optional<QString> localizedNotes(const QHash<QString, QString>& notes,
                                                 const QString& uiLang);
    // Whether `feed` may be read: HTTPS, or HTTP on 127.0.0.1 / ::1 / localhost.
    static bool isSafeFeed(const QUrl& feed);
    // The file's address under the feed: "/corvela/downloads/<file>".
    QUrl downloadUrl(const QString& file) const;

signals:
    void updateChanged();

private:
    QCoro::Task<std::optional<QByteArray>> fetchFeed(QUrl url);

    QUrl feed_;
    QString runningVersion_;
    QString runningBuild_;
    std::shared_ptr<QNetworkAccessManager> network_;
    std::shared_ptr<pelnor::Clock> clock_;
    std::optional<AppUpdate> update_;
    std::optional<std::chrono::steady_clock::time_point> lastCheck_;
    bool checking_ = false;
    bool disabled_ = false;
};

} // namespace corvela

#pragma once

#include "runtime/Clock.h"
#include "settings/Settings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace corvela {

class Engine;

// What is needed to look into a problem on a user's machine: crash, hang and metric reports
// kept as JSON files beside the log files, and on request a diagnostics archive, a ZIP of a
// plain-text summary of the application, the machine and the settings with the log folder's
// files (recordings left out).
//
// Payload files are "metrics-" or "diagnostic-", the local time "yyyyMMdd-HHmmss" and
// ".json"; two of one kind within a second share the name, the later one replacing the
// earlier. After every save the folder keeps its newest 20 ".json" entries (payloads or not),
// by modification time.
//
// The payload members may be called from any thread: they do their file work on the caller's
// thread and share no state. summary() reads the controller's published values and
// exportArchive() the log folder: main thread, as the settings window calls them.
class Diagnostics {
public:
    // What the summary reads beyond the settings: the controller's published values and the
    // on-device model's availability.
    struct Facts {
        QString aiStatus;
        bool aiAvailable = false;
        bool kbInSyncFolder = false;
        qsizetype kbFiles = 0;
        qsizetype kbProjects = 0;
        bool preciseAllowed = false;
        bool onDeviceOk = false;
        QString onDeviceReason; // empty when ok
    };

    static constexpr int kKeptPayloads = 20;

    Diagnostics(QString logFolder, std::shared_ptr<pelnor::Clock> clock);

    // The one instance, over the application's log folder and the system clock.
    static Diagnostics& shared();

    // Each metric report, in order, saved with the prefix "metrics"; nothing logged.
    void receiveMetricPayloads(const QList<QByteArray>& payloads);
    // Each crash or hang report saved with the prefix "diagnostic", then "[diag] <n>
    // diagnostic payload(s) received".
    void receiveDiagnosticPayloads(const QList<QByteArray>& payloads);
    // A stall of the main thread that the stall watch reported, as one diagnostic payload:
    // {"hang": {"seconds": …, "where": …}}.
    void receiveHang(double seconds, const QString& where);

    // Writes `json` atomically as "<prefix>-<stamp>.json" (creating the log folder) and
    // prunes the folder. A failed write logs "[diag] could not write <name>: <error>" and
    // leaves no file; the pruning still runs.
    void savePayload(const QByteArray& json, const QString& prefix);

    // The fourteen lines of the summary, each ended by a line feed.
    QString summary(const Settings& settings, const Facts& facts) const;
    // The summary of the running controller: its settings, published state and machine.
    QString summary(Engine& engine) const;
    // What the summary reads of the running controller.
    static Facts factsOf(Engine& engine);

    // "diag-<UUID>/Corvela diagnostics yyyy-MM-dd HHmm/" in the temporary folder with
    // "summary.txt" and a copy of every log-folder entry whose lower-cased extension is not an
    // audio one, taken once every line logged before is in the log file, packed as "Corvela
    // diagnostics yyyy-MM-dd HHmm.zip"; its path. The working folder is the user's alone
    // (0700) and is removed once the archive is packed or failed. A log file gone since the
    // listing is left out; a copy, folder, summary or packing failure is the error, and no
    // archive is made.
    std::expected<QString, QString> exportArchive(const QString& summaryText) const;
    // The archive of the running controller's summary, as the settings window exports it; a
    // failure is logged ("[diag] export failed: <error>") and gives none.
    std::optional<QString> exportFor(Engine& engine) const;

private:
    void prune() const;

    QString logFolder_;
    std::shared_ptr<pelnor::Clock> clock_;
};

} // namespace corvela

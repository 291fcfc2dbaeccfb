/*
 * Keeps a bounded set of JSON reports in the log folder and, on request, packs that folder with a
 * text summary into one archive. Reports of every kind end in savePayload(), which names the file
 * from the clock, writes it and then prunes. For an archive, exportFor() has summary() turn the
 * settings and the values gathered by factsOf() into text, and exportArchive() copies the logs,
 * adds that text and zips the copy. Failures travel upwards as text in std::expected and become
 * log lines in savePayload() and exportFor().
 */
#include "shell/Diagnostics.h"

#include "platform/desktop/WholeWrite.h"
#include "platform/ondevice/OnDeviceChatBackend.h"
#include "recognition/ModelStore.h"
#include "records/ZipFolder.h"
#include "runtime/Version.h"
#include "session/Engine.h"
#include "settings/AppLog.h"
#include "settings/DefaultLanguage.h"
#include "shell/DeviceCapability.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStringList>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

namespace corvela {
namespace {

// Entries are lower case and have no dot, to match the lower-cased QFileInfo::suffix() they are
// compared with. That suffix is what follows the last dot: "talk.WAV" matches, "talk.wav.txt" does
// not.
const QStringList& audioExtensions() {
    static const QStringList extensions = {"wav", "m4a",  "caf", "aiff", "aif",
                                           "mp3", "flac", "ogg", "opus"};
    return extensions;
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A log file gone since the folder was listed (rotated meanwhile) is passed over; any other
// failure is the export's, so that an archive is never offered without logs it should hold.
std::expected<void, QString> copyFile(const QString& from, const QString& to) {
    const auto failed = [&](const QString& reason) {
        return std::unexpected(
            QStringLiteral("the file %1 cannot be copied: %2").arg(from, reason));
    };
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        // Existence is asked only after open() has failed, so a file removed at any moment before
        // the open is covered. Testing first would leave a gap between the test and the open.
        if (!source.exists()) {
            return {};
        }
        return failed(source.errorString());
    }
    // Unbuffered: a full disk is told at the write it stops, with its reason.
    QFile copy(to);
    // NewOnly makes the open fail when the destination already exists, so a copy never overwrites
    // another entry.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        return failed(copy.errorString());
    }
    // The result holds the reason for a failure, so a value here means the copy failed, the
    // reverse of the std::expected results around it.
    if (const auto refused = copyWhole(source, copy)) {
        return failed(*refused);
    }
    // Closing can itself fail, so the error is read only after it.
    copy.close();
    if (copy.error() != QFileDevice::NoError) {
        return failed(copy.errorString());
    }
    return {};
}

// Files are copied, folders with everything in them.
std::expected<void, QString> copyEntry(const QFileInfo& entry, const QString& destination) {
    if (!entry.isDir()) {
        return copyFile(entry.absoluteFilePath(), destination);
    }
    // The folder is made before its entries are listed, so an empty one is kept in the copy too.
    if (!QDir().mkpath(destination)) {
        return std::unexpected(QStringLiteral("the folder %1 cannot be created").arg(destination));
    }
    const QDir folder(entry.absoluteFilePath());
    // Without Hidden, dot files would be missing from the copy; without NoDotAndDotDot, the
    // recursion would enter the folder itself and its parent.
    for (const QFileInfo& child :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // The first failure ends the whole copy. What was copied by then stays, and
        // exportArchive() clears it with its working folder.
        if (auto copied = copyEntry(child, destination + QLatin1Char('/') + child.fileName());
            !copied) {
            return copied;
        }
    }
    return {};
}

std::expected<void, QString> writeAtomically(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure; a short write counts as one.
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so on failure
    // an earlier file of that name stays whole and the temporary one is dropped.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        return std::unexpected(file.errorString());
    }
    return {};
}

QDateTime timeOf(const pelnor::Clock& clock) {
    // QDateTime holds whole milliseconds, so finer ticks are cut off. The result is in UTC, and
    // callers convert it when they need local time.
    return QDateTime::fromStdTimePoint(
        std::chrono::time_point_cast<std::chrono::milliseconds>(clock.wall()));
}

} // namespace

Diagnostics::Diagnostics(QString logFolder, std::shared_ptr<pelnor::Clock> clock)
    : logFolder_(std::move(logFolder)), clock_(std::move(clock)) {}

Diagnostics& Diagnostics::shared() {
    static Diagnostics instance(logFolderPath(), pelnor::system_clock());
    return instance;
}

void Diagnostics::receiveMetricPayloads(const QList<QByteArray>& payloads) {
    for (const QByteArray& payload : payloads) {
        savePayload(payload, QStringLiteral("metrics"));
    }
}

void Diagnostics::receiveDiagnosticPayloads(const QList<QByteArray>& payloads) {
    for (const QByteArray& payload : payloads) {
        savePayload(payload, QStringLiteral("diagnostic"));
    }
    // The number is the length of the list, not the count of files written, and an empty list is
    // logged as 0. A failed write has its own line from savePayload().
    appLog(QStringLiteral("I"),
           QStringLiteral("[diag] %1 diagnostic payload(s) received").arg(payloads.size()));
}

void Diagnostics::receiveHang(double seconds, const QString& where) {
    const QJsonObject hang{{QStringLiteral("seconds"), seconds}, {QStringLiteral("where"), where}};
    // Going through the common path gives a hang the same prefix, log line and pruning as a crash
    // report.
    receiveDiagnosticPayloads({QJsonDocument(QJsonObject{{QStringLiteral("hang"), hang}})
                                   .toJson(QJsonDocument::Compact)});
}

void Diagnostics::savePayload(const QByteArray& json, const QString& prefix) {
    const QDateTime now = timeOf(*clock_);
    const QString name = prefix + QLatin1Char('-') +
                         now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                         QStringLiteral(".json");
    std::expected<void, QString> written;
    if (!QDir().mkpath(logFolder_)) {
        written =
            std::unexpected(QStringLiteral("the folder %1 cannot be created").arg(logFolder_));
    } else {
        written = writeAtomically(logFolder_ + QLatin1Char('/') + name, json);
    }
    if (!written) {
        appLog(QStringLiteral("W"), QStringLiteral("[diag] could not write ") + name +
                                        QStringLiteral(": ") + written.error());
    }
    // Pruning follows the write so that the new file is counted too; done before it, the folder
    // could end one entry above the limit.
    prune();
}

void Diagnostics::prune() const {
    const QDir folder(logFolder_);
    if (!folder.exists()) {
        return;
    }
    QFileInfoList entries;
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // The comparison is case-sensitive and looks at the last extension: "a.log.json" counts
        // towards the limit, while "a.JSON" and the plain log files are neither counted nor
        // removed.
        if (entry.suffix() == QLatin1String("json")) {
            entries.append(entry);
        }
    }
    // An entry whose time cannot be read counts as the oldest.
    std::ranges::stable_sort(entries, [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified(QTimeZone::UTC);
        const QDateTime tb = b.lastModified(QTimeZone::UTC);
        // With one time unreadable, the entry with a valid time goes first. With both unreadable
        // the answer is false whichever way they are compared, so they rank as equal, as the sort
        // requires, and keep their listing order.
        if (!ta.isValid() || !tb.isValid()) {
            return ta.isValid();
        }
        return ta > tb;
    });
    // The list runs from newest to oldest, so what lies past the limit is the oldest. Of 23
    // entries, indexes 20, 21 and 22 are removed; with 20 or fewer the loop does not start.
    for (qsizetype i = kKeptPayloads; i < entries.size(); ++i) {
        if (entries[i].isDir()) {
            // A folder whose name ends in ".json" is counted like a file, but QFile::remove()
            // cannot delete it. Results are not checked: an entry that stays is met again at the
            // next pruning.
            QDir(entries[i].absoluteFilePath()).removeRecursively();
        } else {
            QFile::remove(entries[i].absoluteFilePath());
        }
    }
}

QString Diagnostics::summary(const Settings& settings, const Facts& facts) const {
    const QString version = QCoreApplication::applicationVersion();
    const QDateTime now = timeOf(*clock_);
    // The third model counts only when the precise recognizer is allowed, but the speaker line
    // below prints its presence regardless. A machine that has only this model and is not allowed
    // to use it therefore shows "model installed: false (8 speakers: true, 4 speakers: false)".
    const bool speakerModel = ModelStore::speakerModelInstalled() ||
                              ModelStore::efficientSpeakerModelInstalled() ||
                              (facts.preciseAllowed && ModelStore::nemotronInstalled());
    // The fallback size serves both the printed text and the installation check, so the two always
    // speak of the same model.
    const QString preciseSize = settings.string(QStringLiteral("qwenModelSize"), "0.6B");
    const auto hardware = DeviceCapability::Hardware::read();
    QStringList lines;
    // Passing both texts to one arg() call fills the markers in a single pass, so a percent sign
    // in the version is not taken for a marker.
    lines << QStringLiteral("Corvela %1 (%2)")
                 .arg(version.isEmpty() ? QStringLiteral("?") : version,
                      QString::fromStdString(pelnor::core_version()));
    // The shift by 20 divides by 1,048,576: 8,589,934,592 bytes are printed as 8192.
    lines << QStringLiteral("%1, %2, %3 with %4 processors, %5 MB of memory")
                 .arg(QSysInfo::prettyProductName(), DeviceCapability::modelIdentifier(),
                      hardware.architecture)
                 .arg(hardware.processors)
                 .arg(hardware.memoryBytes >> 20);
    // The offset is fixed text in the format and is right only because the time is converted to
    // UTC first.
    lines << QStringLiteral("date: ") +
                 now.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    // This empty line separates the machine from the settings and counts as one of the fourteen.
    lines << QString();
    // The default language is printed as the code of the choice that the stored text leads to, not
    // as the stored text itself. The remark about the notes appears only when their setting is
    // off.
    lines << QStringLiteral("engine: ") + settings.string("engine", "apple") +
                 QStringLiteral(", language: ") + settings.string("language") +
                 QStringLiteral(", target: ") + settings.string("targetLanguage") +
                 QStringLiteral(", default: ") +
                 DefaultLanguage::choice(settings.string("defaultLanguage", "en")).code +
                 (settings.boolean("notesInDefaultLanguage")
                      ? QString()
                      : QStringLiteral(" (notes follow the meeting)"));
    lines << QStringLiteral("translate: ") + flag(settings.boolean("translateEnabled")) +
                 QStringLiteral(" via ") + settings.string("translationBackend", "apple");
    lines << QStringLiteral("ai provider: ") + settings.string("apiProvider", "apple") +
                 QStringLiteral(", status: ") + facts.aiStatus + QStringLiteral(", available: ") +
                 flag(facts.aiAvailable);
    lines << QStringLiteral("notes: ") + flag(settings.boolean("notesEnabled")) +
                 QStringLiteral(", qa: ") + flag(settings.boolean("qaEnabled")) +
                 QStringLiteral(", auto-answer: ") + flag(settings.boolean("qaAutoAnswer")) +
                 QStringLiteral(", low power: ") + flag(settings.boolean("lowPower"));
    lines << QStringLiteral("speaker id: ") + flag(settings.boolean("speakerId")) +
                 QStringLiteral(", model installed: ") + flag(speakerModel) +
                 QStringLiteral(" (8 speakers: ") + flag(ModelStore::nemotronInstalled()) +
                 QStringLiteral(", 4 speakers: ") + flag(ModelStore::speakerModelInstalled()) +
                 QLatin1Char(')');
    lines << QStringLiteral("precise model size: ") + preciseSize +
                 QStringLiteral(", installed: ") + flag(ModelStore::isInstalled(preciseSize));
    lines << QStringLiteral("audio source: ") + settings.string("audioSource", "mic") +
                 QStringLiteral(", device: ") + settings.string("audioDevice", "default") +
                 QStringLiteral(", hotkeys: ") + flag(settings.boolean("hotkeys"));
    lines << QStringLiteral("calendar naming: ") + flag(settings.boolean("calendarNaming")) +
                 QStringLiteral(", sync folder: ") + flag(settings.boolean("icloudSync")) +
                 QStringLiteral(", kb in sync folder: ") + flag(facts.kbInSyncFolder);
    // When the model is unavailable, its reason stands in place of the word "available".
    lines << QStringLiteral("on-device model: ") +
                 (facts.onDeviceOk ? QStringLiteral("available") : facts.onDeviceReason);
    lines
        << QStringLiteral("records: %1 in %2 project(s)").arg(facts.kbFiles).arg(facts.kbProjects);
    // join() puts line feeds only between the lines, so the last one is added here.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

Diagnostics::Facts Diagnostics::factsOf(Engine& engine) {
    const Services& services = engine.services();
    const auto onDevice = OnDeviceChatBackend::availability(*services.onDeviceModel);
    // The engine's values are taken into plain fields here, so the summary() that formats them
    // needs no engine.
    return {.aiStatus = engine.aiStatus(),
            .aiAvailable = engine.aiAvailable(),
            .kbInSyncFolder = engine.knowledge().kbInSyncFolder(),
            .kbFiles = static_cast<qsizetype>(engine.knowledge().kbFiles().size()),
            .kbProjects = static_cast<qsizetype>(engine.knowledge().kbProjects().size()),
            .preciseAllowed = services.device.preciseAllowed,
            .onDeviceOk = onDevice.ok,
            .onDeviceReason = onDevice.reason};
}

QString Diagnostics::summary(Engine& engine) const {
    return summary(*engine.services().settings, factsOf(engine));
}

std::expected<QString, QString> Diagnostics::exportArchive(const QString& summaryText) const {
    // One reading of the clock serves the folder's name and the time passed to zipFolder(), so the
    // two agree even when copying takes long.
    const QDateTime now = timeOf(*clock_);
    const QString name = QStringLiteral("Corvela diagnostics ") +
                         now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HHmm"));
    // The logs and the summary are the user's own: the working copy is private to the user
    // from its first moment, and goes once the archive is packed (or could not be).
    const QString work = QDir::tempPath() + QStringLiteral("/diag-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Unlike mkpath(), mkdir() fails when the folder already exists. The guard below therefore
    // removes only a folder that this call created.
    if (!QDir().mkdir(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return std::unexpected(QStringLiteral("the folder %1 cannot be created").arg(work));
    }
    // Set up only once the folder exists, this runs on every return below, including the last,
    // where zipFolder() has already finished reading the copy.
    const auto removeWork = qScopeGuard([&] { QDir(work).removeRecursively(); });
    const QString folder = work + QLatin1Char('/') + name;
    // This inner folder carries the name given to the archive, and the private folder around it
    // keeps other users out.
    if (!QDir().mkdir(folder)) {
        return std::unexpected(QStringLiteral("the folder %1 cannot be created").arg(folder));
    }
    // The lines logged just before may still wait for the log's own thread.
    flushLogFile();
    const QDir logs(logFolder_);
    for (const QFileInfo& entry :
         logs.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (audioExtensions().contains(entry.suffix().toLower())) {
            continue;
        }
        // The first entry that cannot be copied ends the export, and the guard then removes the
        // partial copy.
        if (auto copied = copyEntry(entry, folder + QLatin1Char('/') + entry.fileName()); !copied) {
            return std::unexpected(copied.error());
        }
    }
    // The summary is written after the logs on purpose of order: it replaces a log-folder entry
    // that is also called "summary.txt". Written first, it would make copyFile() fail on that
    // entry, since that opens its target as a new file.
    if (auto written =
            writeAtomically(folder + QStringLiteral("/summary.txt"), summaryText.toUtf8());
        !written) {
        return std::unexpected(written.error());
    }
    return zipFolder(folder, name, now);
}

std::optional<QString> Diagnostics::exportFor(Engine& engine) const {
    // The summary is complete before exportArchive() flushes the log, so lines logged while it is
    // put together are in the archive too.
    auto archive = exportArchive(summary(engine));
    if (!archive) {
        appLog(QStringLiteral("W"), QStringLiteral("[diag] export failed: ") + archive.error());
        return std::nullopt;
    }
    return *archive;
}

} // namespace corvela

/*
 * Gives a test its own home folder and a set of services that stay inside it. The constructor
 * points the process's environment at the folder, services() builds fakes and real stores over it,
 * and the destructor runs out what still sleeps before it puts the environment back. The clock and
 * the log belong to the home, so services from several calls share them.
 */
#include "TempHome.h"

#include "platform/classicspeech/FakeClassicSpeechEngine.h"
#include "platform/desktop/FakeUrlOpener.h"
#include "platform/language/Cld2LanguageRecognizer.h"
#include "platform/locales/FakeLanguageSources.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "platform/secrets/MemorySecretBackend.h"
#include "platform/sound/FakeSoundServer.h"
#include "platform/speechanalyzer/FakeSpeechAnalyzerPlatform.h"
#include "platform/translation/FakeOnDeviceTranslation.h"
#include "platform/websignin/FakeWebSignIn.h"
#include "settings/ApiClient.h"
#include "settings/ConsentAlert.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "settings/SyncFolderSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

namespace corvela::test {
namespace {

// The constructor saves the old values in this order and the destructor restores them by index, so
// both must go through the same list.
const char* const kVariables[] = {"HOME",           "XDG_DATA_HOME",  "XDG_CONFIG_HOME",
                                  "XDG_STATE_HOME", "XDG_CACHE_HOME", "TMPDIR"};

// Never lets text go anywhere; the tests that ask are the AI concern's own.
class DecliningAlert final : public ConsentAlert {
public:
    QCoro::Task<bool> showAlert(QString, QString) override { co_return false; }
};

} // namespace

TempHome::TempHome() : TempHome(QString()) {}

TempHome::TempHome(const QString& existing) : root_(existing) {
    // A given folder is used as it is, which lets a second home open what an earlier one left. A
    // temporary folder is made only when none is given.
    if (root_.isEmpty()) {
        dir_.emplace();
        root_ = dir_->path();
    }
    // Saved before the first change below. The environment belongs to the whole process, so nested
    // homes must end in reverse order for the first values to return.
    for (const char* name : kVariables) {
        savedVariables_.append(qEnvironmentVariable(name));
    }
    qputenv("HOME", path().toUtf8());
    qputenv("XDG_DATA_HOME", path("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    qputenv("XDG_STATE_HOME", path("state").toUtf8());
    qputenv("XDG_CACHE_HOME", path("cache").toUtf8());
    qputenv("TMPDIR", path("tmp").toUtf8());
    for (const char* folder :
         {"data/Pelnor", "config/Pelnor", "state", "cache", "tmp", "Documents"}) {
        QDir().mkpath(path(QString::fromLatin1(folder)));
    }
}

TempHome::~TempHome() {
    // The controller cancels its loops on the way out; their coroutines resume through the
    // event queue, see it gone and end. Without this they would stay suspended until exit,
    // and those asleep on this clock would hold it in a cycle the leak checker reports.
    QCoreApplication::processEvents();
    runOutSleeps();
    // Restored last, so coroutines that end in the steps above still see the temporary folders.
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
        qputenv(kVariables[i], savedVariables_[static_cast<qsizetype>(i)].toUtf8());
    }
}

QString TempHome::path(const QString& relative) const {
    // An empty argument gives the root itself, without a trailing slash.
    return relative.isEmpty() ? root_ : root_ + u'/' + relative;
}

QString TempHome::settingsFilePath() const {
    return path("config/Pelnor/Pelnor.json");
}

void TempHome::runOutSleeps() {
    // A loop that sleeps again as it ends gets a few more turns; none is endless.
    for (int turn = 0; turn < 100 && clock->pending_sleeps() > 0; ++turn) {
        // Each turn wakes the sleeps due within the next hour, and the event loop then lets their
        // coroutines go on. A sleep of three hours takes three turns; 100 turns reach 100 hours.
        clock->advance(std::chrono::hours(1));
        QCoreApplication::processEvents();
    }
}

void TempHome::writeSettingsFile(const QByteArray& text) const {
    QFile file(settingsFilePath());
    // Opening for writing empties the file, so the text replaces earlier settings.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
    }
}

Services TempHome::services() {
    // Each call builds new stores over the same files. Settings written by one set can be read by
    // the next, while the secret backend in memory starts afresh.
    Services services;
    services.clock = clock;
    // The callback holds the log itself and not this home. Its lock is the one logged() takes, so
    // lines may come from other threads.
    services.log = [log = log_](pelnor::LogLevel level, std::string_view line) {
        const bool warning = level == pelnor::LogLevel::Error || level == pelnor::LogLevel::Warn;
        std::lock_guard lock(log->mutex);
        log->lines.emplace_back(
            warning ? QStringLiteral("W") : QStringLiteral("I"),
            QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    };
    services.folders = {.data = path("data/Pelnor"),
                        .documents = path("Documents"),
                        .temporary = path("tmp"),
                        .logs = path("state/Pelnor/logs")};
    services.settings = std::make_shared<Settings>(settingsFilePath());
    services.secrets = std::make_shared<SecretStore>(std::make_shared<MemorySecretBackend>(),
                                                     path("data/Pelnor/secrets.json"), [] {});
    // Takes references to the settings and secrets, so both must exist by now and outlive it. The
    // API client below depends on the network manager in the same way.
    services.syncFolderSettings =
        std::make_shared<SyncFolderSettings>(*services.settings, *services.secrets, clock);
    services.soundServer = std::make_shared<FakeSoundServer>();
    services.speechAnalyzer = std::make_shared<FakeSpeechAnalyzerPlatform>();
    services.classicSpeech = std::make_shared<FakeClassicSpeechEngine>();
    services.onDeviceTranslation = std::make_shared<FakeOnDeviceTranslation>();
    services.languageSources = std::make_shared<FakeLanguageSources>();
    services.languageRecognizer = std::make_shared<Cld2LanguageRecognizer>();
    services.onDeviceModel = onDeviceModel;
    services.onDeviceModelPath = path("data/Pelnor/models/on-device/chat.gguf");
    services.searchModelPath = path("data/Pelnor/models/search/bge-m3-Q4_K_M.gguf");
    // Many controllers compute at once in a test run; one thread each keeps them from
    // starving each other.
    services.searchModelThreads = 1;
    services.network = std::make_shared<QNetworkAccessManager>();
    services.apiClient = std::make_shared<ApiClient>(*services.network, clock);
    services.consentAlert = std::make_shared<DecliningAlert>();
    services.urlOpener = std::make_shared<FakeUrlOpener>();
    services.webSignIn = std::make_shared<FakeWebSignIn>();
    services.motionSetting = motionSetting;
    // None of the sources names an outside host, so a download started by a test doesn't leave
    // this machine.
    services.downloadSources = {QStringLiteral("http://127.0.0.1:9"),
                                QStringLiteral("http://127.0.0.1:9"), QStringLiteral("none")};
    services.modelStore = std::make_shared<ModelStore>(
        ModelStore::Device{device.preciseAllowed, device.belowHardwareLine},
        services.downloadSources, clock);
    // Copied at this moment, as is demoLanguage: a test has to change these fields before it calls
    // services().
    services.device = device;
    services.localeCode = QStringLiteral("en-US");
    services.preferredLanguages = {QStringLiteral("en-US")};
    services.demoLanguage = demoLanguage;
    return services;
}

std::vector<std::pair<QString, QString>> TempHome::logged() const {
    std::lock_guard lock(log_->mutex);
    // Returns a copy made under the lock, so callers can walk the lines while new ones are added.
    return log_->lines;
}

bool TempHome::hasLogLine(const QString& message) const {
    for (const auto& [level, line] : logged()) {
        // The whole line must match; logLines() is the one that accepts a prefix.
        if (line == message) {
            return true;
        }
    }
    return false;
}

QStringList TempHome::logLines(const QString& prefix) const {
    QStringList found;
    for (const auto& [level, line] : logged()) {
        if (line.startsWith(prefix)) {
            found.append(line);
        }
    }
    return found;
}

} // namespace corvela::test

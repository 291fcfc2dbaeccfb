/*
 * Builds the application's real services in one pass and gives helpers for logging and for work
 * that waits for the first window. The order in standard() follows the dependencies: settings,
 * clock and log come first, and a service is made before those that receive it, as with the speech
 * engines and the recognizers. Secrets and sync settings need each other, which a slot filled
 * afterwards resolves. Several services share the same settings and clock objects.
 */
#include "session/Services.h"

#include "async/AfterFirstWindow.h"
#include "audio/AudioInputDevice.h"
#include "platform/calendar/IcsCalendarStore.h"
#include "platform/classicspeech/PocketSphinxEngine.h"
#include "platform/desktop/DesktopUrlOpener.h"
#include "platform/desktop/PortalMotionSetting.h"
#include "platform/language/Cld2LanguageRecognizer.h"
#include "platform/locales/SystemLanguageSources.h"
#include "platform/location/PluginPositionSource.h"
#include "platform/ondevice/LlamaChatModel.h"
#include "platform/secrets/LibsecretBackend.h"
#include "platform/secrets/MemorySecretBackend.h"
#include "platform/speechanalyzer/WhisperSpeechPlatform.h"
#include "platform/translation/ApertiumTranslation.h"
#include "platform/websignin/LoopbackWebSignIn.h"
#include "recognition/CalendarContext.h"
#include "runtime/Log.h"
#include "runtime/UserFolders.h"
#include "session/StandardRecognizers.h"
#include "settings/ApiClient.h"
#include "settings/AppLog.h"
#include "settings/CoreLogSink.h"
#include "settings/DefaultLanguage.h"
#include "settings/LocationTagger.h"
#include "settings/MessageBoxConsentAlert.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"
#include "settings/SyncFolderSettings.h"

#include <QDBusConnection>
#include <QDir>
#include <QLocale>
#include <QNetworkAccessManager>

namespace corvela {

// `settings` must not be null, since it is dereferenced below. With `keptApart` the secrets use
// the memory backend instead of libsecret.
Services Services::standard(std::shared_ptr<Settings> settings, Device device,
                            std::optional<QString> demoLanguage, bool keptApart) {
    // The core's lines reach the application log from here on.
    pelnor::install_logger(CoreLogSink());

    Services services;
    services.clock = pelnor::system_clock();
    services.log = appLogSink();
    // The same lookup as the core's and the model files': the folders agree everywhere.
    services.folders = {
        .data = QString::fromStdString((pelnor::UserFolders::dataHome() / "Pelnor").string()),
        .documents = QString::fromStdString(pelnor::UserFolders::documents().string()),
        .temporary = QDir::tempPath(),
        .logs = logFolderPath(),
    };
    services.settings = std::move(settings);
    // The secret store needs a callback into the sync settings, and those need the secret store.
    // This shared slot breaks the circle: it is empty while the store is made, when `upload` does
    // nothing, and is filled once the sync settings exist. It holds them weakly, so the callback
    // does not keep them alive.
    auto sync = std::make_shared<std::weak_ptr<SyncFolderSettings>>();
    const auto upload = [sync] {
        if (auto settings = sync->lock()) {
            settings->defaultsChanged();
        }
    };
    services.secrets =
        keptApart ? std::make_shared<SecretStore>(std::make_shared<MemorySecretBackend>(),
                                                  QString(), upload)
                  : std::make_shared<SecretStore>(std::make_shared<LibsecretBackend>(),
                                                  SecretStore::standardLegacyFilePath(), upload);
    services.keptApart = keptApart;
    services.afterFirstWindow = std::make_shared<AfterFirstWindow>();
    // The store's first call loads its library and may bring up its unlock prompt: both wait
    // for the window, which the prompt would otherwise come before.
    services.afterFirstWindow->run([secrets = services.secrets] { secrets->prepare(); });
    // Handed the settings and secrets as objects, not as shared pointers, so both have to stay
    // alive as long as it uses them.
    services.syncFolderSettings =
        std::make_shared<SyncFolderSettings>(*services.settings, *services.secrets, services.clock);
    *sync = services.syncFolderSettings;

    services.soundServer = AudioInputDevice::server();
    // One translation object serves both the translating and the language sources, so it has to
    // exist before them.
    services.onDeviceTranslation = std::make_shared<ApertiumTranslation>();
    services.languageSources =
        std::make_shared<SystemLanguageSources>(services.onDeviceTranslation);
    services.languageRecognizer = std::make_shared<Cld2LanguageRecognizer>();
    services.speechAnalyzer = std::make_shared<WhisperSpeechPlatform>();
    services.classicSpeech = std::make_shared<PocketSphinxEngine>();
    services.recognizers =
        std::make_shared<StandardRecognizers>(services.speechAnalyzer, services.classicSpeech,
                                              services.settings, services.clock, services.log);
    // Worked out once, so that the model and onDeviceModelPath name the same file.
    const auto chatModel = LlamaChatModel::standardPath();
    services.onDeviceModel = std::make_shared<LlamaChatModel>(chatModel);
    services.onDeviceModelPath = QString::fromStdString(chatModel.string());
    services.searchModelPath = ModelStore::searchModelPath();
    // The client is given the manager itself, not a share in it, so the manager has to outlive the
    // client's use of it.
    services.network = std::make_shared<QNetworkAccessManager>();
    services.apiClient = std::make_shared<ApiClient>(*services.network, services.clock);
    services.consentAlert = std::make_shared<MessageBoxConsentAlert>();
    services.urlOpener = std::make_shared<DesktopUrlOpener>();
    services.webSignIn = std::make_shared<LoopbackWebSignIn>(*services.urlOpener);
    services.motionSetting = std::make_shared<PortalMotionSetting>(QDBusConnection::sessionBus());
    // The calendar's lambdas hold the settings by their own shared pointer, not through the local
    // `services`, which is returned. They read the values at each call, so a changed calendar list
    // or naming switch is seen without making the calendar again.
    const std::shared_ptr<Settings> held = services.settings;
    services.calendar = std::make_shared<CalendarContext>(
        std::make_shared<IcsCalendarStore>(
            [held] { return held->strings(QStringLiteral("calendarFiles")); },
            [held] { return held->strings(QStringLiteral("calendarAddresses")); }),
        [held] { return held->boolean(QStringLiteral("calendarNaming")); }, services.clock);
    // No geocoding service is configured: the place is given by its coordinates.
    services.locationTagger = std::make_shared<LocationTagger>(
        std::make_shared<PluginPositionSource>(), nullptr, services.clock);
    services.downloadSources = ModelStore::Sources::standard();
    // Two facts are taken from `device` here, ahead of the move into `services` below.
    services.modelStore = std::make_shared<ModelStore>(
        ModelStore::Device{device.preciseAllowed, device.belowHardwareLine},
        services.downloadSources, services.clock);

    services.device = std::move(device);
    services.localeCode = QLocale::system().bcp47Name();
    services.preferredLanguages = DefaultLanguage::systemPreferredLanguages();
    services.demoLanguage = std::move(demoLanguage);
    return services;
}

// Without an afterFirstWindow object the work runs at once, inside this call, so callers must
// allow for both timings.
void Services::whenWindowShown(std::function<void()> work) const {
    if (afterFirstWindow) {
        afterFirstWindow->run(std::move(work));
    } else {
        work();
    }
}

// `log` is called unchecked, so it has to be set before the first message; standard() sets it near
// its start.
void Services::logInfo(const QString& message) const {
    log(pelnor::LogLevel::Info, message.toStdString());
}

void Services::logWarning(const QString& message) const {
    log(pelnor::LogLevel::Warn, message.toStdString());
}

} // namespace corvela

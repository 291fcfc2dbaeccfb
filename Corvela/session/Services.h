#pragma once

#include "recognition/ModelStore.h"
#include "runtime/Clock.h"
#include "runtime/LogSink.h"

#include <QString>
#include <QStringList>

class QNetworkAccessManager;

#include <functional>
#include <memory>
#include <optional>

namespace corvela {

class AfterFirstWindow;
class ApiClient;
class CalendarContext;
class ClassicSpeechEngine;
class ConsentAlert;
class LanguageRecognizer;
class LanguageSources;
class LocationTagger;
class MotionSetting;
class OnDeviceModel;
class OnDeviceTranslation;
class RecognizerFactory;
class SecretStore;
class Settings;
class SoundServer;
class SpeechAnalyzerPlatform;
class SyncFolderSettings;
class UrlOpener;
class WebSignIn;

// Everything the session controller reaches outside itself, built once at start-up and
// handed to Engine: the only way out to the platform. The application builds the real ones
// with standard(); a test builds the same object around a temporary home, with fakes only
// at the platform edge (sound server, recognizers, on-device translation) and a clock it
// drives. The objects are shared with whoever else needs them (the settings window, the
// model manager); Engine holds the Services for its whole life.
struct Services {
    // The folders of this user, each an absolute path without a trailing "/".
    struct Folders {
        QString data;      // $XDG_DATA_HOME/Pelnor: settings-independent application data
        QString documents; // the XDG documents folder
        QString temporary; // the system's temporary folder
        QString logs;      // $XDG_STATE_HOME/Pelnor/logs
    };

    // What this machine can run, worked out once by the shell.
    struct Device {
        QString modelIdentifier = QStringLiteral("unknown");
        // The precise recognizer may run: the hardware line is met or the user allowed it.
        bool preciseAllowed = false;
        // The hardware line is not met, whatever the user allowed.
        bool belowHardwareLine = false;
    };

    std::shared_ptr<Settings> settings;
    std::shared_ptr<SecretStore> secrets;
    // The settings kept in step through the user's sync folder; started by the launch chain.
    std::shared_ptr<SyncFolderSettings> syncFolderSettings;
    // Every "now", delay and time-out of the controller.
    std::shared_ptr<pelnor::Clock> clock;
    // The application log: each line begins with its area tag. Every object the controller
    // makes logs here.
    pelnor::LogSink log;

    std::shared_ptr<SoundServer> soundServer;
    std::shared_ptr<RecognizerFactory> recognizers;
    // The speech analyzer and the classic recognizer's engine that the application's
    // recognizers run on, asked by the pre-start checklist whether a language can be
    // recognized and to fetch the speech analyzer's model.
    std::shared_ptr<SpeechAnalyzerPlatform> speechAnalyzer;
    std::shared_ptr<ClassicSpeechEngine> classicSpeech;
    std::shared_ptr<OnDeviceTranslation> onDeviceTranslation;
    std::shared_ptr<LanguageSources> languageSources;
    // Which language a text is in.
    std::shared_ptr<LanguageRecognizer> languageRecognizer;
    // The on-device chat model, the language model's fallback, and the file it loads.
    std::shared_ptr<OnDeviceModel> onDeviceModel;
    QString onDeviceModelPath;
    // The local search model's file (ModelStore::searchModelPath() for the application) and
    // the threads it computes on.
    QString searchModelPath;
    int searchModelThreads = 4;
    // The network of the providers' checks and probes, and the question whether text may go
    // to a provider.
    std::shared_ptr<QNetworkAccessManager> network;
    std::shared_ptr<ApiClient> apiClient;
    std::shared_ptr<ConsentAlert> consentAlert;
    // The desktop's browser, and the web sign-in through it (the Teams account).
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<WebSignIn> webSignIn;
    // The desktop's setting that asks for less motion, which the moving views follow.
    std::shared_ptr<MotionSetting> motionSetting;
    // The user's calendars around now (the .ics files and folders of "calendarFiles", the
    // user being the attendee with an address of "calendarAddresses"), shared with the start
    // screen; and where the machine is, for a record's place. Either may be absent.
    std::shared_ptr<CalendarContext> calendar;
    std::shared_ptr<LocationTagger> locationTagger;
    // The one model store of the process: its downloads and catalog state are shared by the
    // recognizers, the speaker models and the settings window.
    std::shared_ptr<ModelStore> modelStore;
    // The model hub's and the other download hosts' base addresses.
    ModelStore::Sources downloadSources;

    Folders folders;
    Device device;
    // The user's locale as a language code ("de-CH") and preferred languages, most wanted
    // first.
    QString localeCode;
    QStringList preferredLanguages;
    // Whether the update checker holds an update that must be installed before a session
    // may start; none while no checker runs.
    std::function<bool()> updateRequired;
    // The demo's language when the program runs in demo mode; none otherwise.
    std::optional<QString> demoLanguage;
    // When set, the knowledge base lives in this folder whatever the other settings say.
    std::optional<QString> kbRootOverride;
    // A demo or render run (in a home of its own, PrivateHome): the files that earlier versions
    // left are not moved in.
    bool keptApart = false;
    // Holds the work that waits for the first window (the credential store's first call, the
    // languages' listing, the pre-start checklist's checks) until the shell opens it; none,
    // as in a test, runs that work at once.
    std::shared_ptr<AfterFirstWindow> afterFirstWindow;

    // The application's real services for this user and machine, over `settings` (the
    // shell reads the device's flags from the same object first). Never fails: a missing
    // sound server or credential store shows up later as their own errors. A run `keptApart`
    // keeps its secrets in memory and reads or moves nothing of the user's. Its
    // afterFirstWindow is held: the shell opens it once its first window is on screen.
    [[nodiscard]] static Services standard(std::shared_ptr<Settings> settings, Device device,
                                           std::optional<QString> demoLanguage,
                                           bool keptApart = false);

    // Runs `work` once the first window is on screen: through afterFirstWindow, or at once
    // without it.
    void whenWindowShown(std::function<void()> work) const;

    // One line to `log`, at the information and the warning level.
    void logInfo(const QString& message) const;
    void logWarning(const QString& message) const;
};

} // namespace corvela

/*
 * Builds a real Engine from TempHome's services and checks what it has settled by the end of its
 * constructor: recognizer, languages, pace, knowledge-base folder and AI availability. Two tests
 * go on to start(), which makes the Engine the current one, logs the launch and runs the launch
 * steps. Tests that need stored settings mostly write them through a Settings object of their own,
 * sync it and let it go out of scope before the Engine opens the same file. Much is checked
 * through the log, so a changed log text fails tests here.
 */
#include "session/Engine.h"

#include "async/CoreAwait.h"
#include "languages/L10n.h"
#include "languages/LanguageCatalog.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "settings/Settings.h"
#include "settings/SyncFolderSettings.h"

#include "TempHome.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace corvela {
namespace {

using test::TempHome;

TEST(Engine, AFirstLaunchComesUpWithTheDefaults) {
    TempHome home;
    Engine engine(home.services());
    const Settings& settings = *engine.services().settings;

    EXPECT_EQ(engine.recognizerEngine(), RecognizerEngine::whisper);
    EXPECT_EQ(engine.language(), u"en-US");
    EXPECT_EQ(settings.string(QStringLiteral("language")), u"en-US"); // chosen and saved
    EXPECT_TRUE(settings.isStored(QStringLiteral("language")));
    EXPECT_TRUE(engine.asrEnabled());
    EXPECT_FALSE(engine.translateEnabled());
    EXPECT_FALSE(engine.eventActive());
    EXPECT_EQ(engine.kbLiveChunks(), 0u);
    EXPECT_TRUE(engine.notesMarkdown().isEmpty());
    EXPECT_TRUE(engine.deviceName().isEmpty());
    EXPECT_TRUE(engine.captions().captions().lines.empty());

    EXPECT_EQ(engine.knowledge().kbRoot(), home.path("data/Pelnor/kb"));
    // Without a sync folder, the index and the documents share one folder.
    EXPECT_EQ(engine.knowledge().kbIndexRoot(), engine.knowledge().kbRoot());
    EXPECT_FALSE(engine.knowledge().openedFromIndex());
    EXPECT_TRUE(QDir(home.path("data/Pelnor/kb")).exists());

    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[pace] low power off")));
    EXPECT_TRUE(home.hasLogLine(
        QStringLiteral("[languages] interface en; notes and answers in the default language")));
    EXPECT_EQ(L10n::lang(), u"en");
    EXPECT_EQ(Engine::current(), nullptr);
}

TEST(Engine, TheStoredEngineAndLanguageAreSettled) {
    struct Row {
        const char* engine;
        const char* language;
        bool belowHardwareLine;
        bool preciseAllowed; // the user's override below the line
        const char* publishedEngine;
        const char* publishedLanguage;
        bool hardwareLine; // the hardware-line log line is written
    };
    // The stored name "apple" stands for the Whisper engine. "qwen" below the hardware line falls
    // back to it, and the empty language then becomes "en-US". With the user's override, or above
    // the line, "qwen" stays and so does the empty language, because the default is filled in for
    // Whisper and not for "qwen".
    const Row rows[] = {
        {"basic", "fr-FR", false, false, "apple", "fr-FR", false},
        {"qwen", "", true, false, "apple", "en-US", true},
        {"qwen", "", true, true, "qwen", "", false},
        {"qwen", "", false, false, "qwen", "", false}, // no default for another engine
        {"apple", "de-DE", false, false, "apple", "de-DE", false},
    };
    for (const Row& row : rows) {
        TempHome home;
        home.device.belowHardwareLine = row.belowHardwareLine;
        home.device.preciseAllowed = row.preciseAllowed;
        home.device.modelIdentifier = QStringLiteral("pc-7");
        {
            // Written and closed before the Engine exists, since the constructor reads the stored
            // engine and language.
            Settings settings(home.settingsFilePath());
            settings.setValue(QStringLiteral("engine"), QString::fromLatin1(row.engine));
            settings.setValue(QStringLiteral("language"), QString::fromLatin1(row.language));
            settings.sync();
        }
        Engine engine(home.services());
        EXPECT_EQ(storedName(engine.recognizerEngine()), QString::fromLatin1(row.publishedEngine))
            << row.engine;
        // The settled engine is saved as well, so "basic" is replaced in the settings by "apple".
        EXPECT_EQ(engine.services().settings->string(QStringLiteral("engine")),
                  QString::fromLatin1(row.publishedEngine));
        EXPECT_EQ(engine.language(), QString::fromLatin1(row.publishedLanguage)) << row.engine;
        EXPECT_EQ(home.hasLogLine(QStringLiteral("[asr] pc-7 is below the precise model's "
                                                 "hardware line; using Whisper")),
                  row.hardwareLine)
            << row.engine;
    }
}

// The interface takes the stored default language, while notesInDefaultLanguage set to false
// changes the second half of the log line: a first launch logs "in the default language" there.
TEST(Engine, LowPowerAndTheDefaultLanguageSetThePaceAndTheInterface) {
    TempHome home;
    {
        Settings settings(home.settingsFilePath());
        settings.setValue(QStringLiteral("lowPower"), true);
        settings.setValue(QStringLiteral("defaultLanguage"), QStringLiteral("zh-HK"));
        settings.setValue(QStringLiteral("notesInDefaultLanguage"), false);
        settings.sync();
    }
    Engine engine(home.services());
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[pace] low power on")));
    EXPECT_EQ(L10n::lang(), u"zh-HK");
    EXPECT_TRUE(home.hasLogLine(
        QStringLiteral("[languages] interface zh-HK; notes and answers follow the meeting")));
}

// The saved index is used when sync is on, a cloud path is set and demo mode is off; each of the
// other rows breaks one of these conditions.
TEST(Engine, TheKnowledgeBaseOpensFromTheSavedIndexOnlyWhenAllowed) {
    struct Row {
        bool sync;
        bool setPath;
        bool demo;
        bool fromIndex;
    };
    const Row rows[] = {{true, true, false, true},
                        {false, true, false, false},
                        {true, false, false, false},
                        {true, true, true, false}};
    for (const Row& row : rows) {
        TempHome home;
        if (row.demo) {
            home.demoLanguage = QStringLiteral("en");
        }
        const QString syncKb = home.path("sync/Documents/kb");
        QDir().mkpath(syncKb + "/Alpha");
        {
            Settings settings(home.settingsFilePath());
            settings.setValue(QStringLiteral("icloudSync"), row.sync);
            if (row.setPath) {
                settings.setValue(QStringLiteral("kbCloudPath"), syncKb);
            }
            settings.sync();
        }
        Engine engine(home.services());
        EXPECT_EQ(engine.knowledge().openedFromIndex(), row.fromIndex);
        EXPECT_EQ(engine.knowledge().kbRoot() == syncKb, row.fromIndex);
        EXPECT_EQ(home.logLines(QStringLiteral("[kb] opened from the saved index in ")).size(),
                  row.fromIndex ? 1 : 0);
        if (row.fromIndex) {
            // Documents are taken from the sync folder, but the index stays in the local data
            // folder.
            EXPECT_EQ(engine.knowledge().kbIndexRoot(), home.path("data/Pelnor/kb"));
            EXPECT_TRUE(
                home.logLines("[kb] opened from the saved index in ")[0].endsWith(u" ms: 0 files"));
        }
        if (row.demo) {
            // Demo mode wins over sync and its path, and uses a folder of its own under tmp.
            EXPECT_EQ(engine.knowledge().kbRoot(), home.path("tmp/corvela-demo-kb"));
        }
    }
}

// Puts a project from an earlier run into the demo folder before the Engine is built. The
// constructor must clear the folder on disk, not just start with an empty list, so both are
// checked.
TEST(Engine, DemoModeStartsFromAnEmptyKnowledgeBaseEveryTime) {
    TempHome home;
    home.demoLanguage = QStringLiteral("en");
    const QString demo = home.path("tmp/corvela-demo-kb");
    QDir().mkpath(demo + "/Old project");
    QFile old(demo + "/Old project/notes.md");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("left from the last demo run");
    old.close();
    Engine engine(home.services());
    EXPECT_TRUE(engine.knowledge().kb()->files().empty());
    EXPECT_FALSE(QFile::exists(demo + "/Old project/notes.md"));
}

TEST(Engine, ASettingsFileOfWrongTypesGivesTheDefaultsAndStaysAsItWas) {
    TempHome home;
    // The text is valid JSON with values of the wrong types, so the file itself parses and each
    // setting has to fall back alone.
    const QByteArray wrong =
        R"({"engine": 5, "asrEnabled": "yes", "lowPower": "sure", "language": ["en"],
            "translateEnabled": {"on": true}, "hotwords": 12})";
    home.writeSettingsFile(wrong);
    {
        Engine engine(home.services());
        EXPECT_EQ(engine.recognizerEngine(), RecognizerEngine::whisper);
        EXPECT_TRUE(engine.asrEnabled());
        EXPECT_FALSE(engine.translateEnabled());
        EXPECT_TRUE(engine.vocabulary().globalVocabulary().isEmpty());
        EXPECT_TRUE(home.hasLogLine(QStringLiteral("[pace] low power off")));
        // A language that is no text reads as none: the default is chosen and saved.
        EXPECT_EQ(engine.language(), u"en-US");
    }
    // Read by a new Settings after the Engine is gone, so a write during its destruction would
    // show too. The wrong values of "engine" and "asrEnabled" must still be there: the defaults
    // used in their place are not saved.
    Settings reread(home.settingsFilePath());
    EXPECT_EQ(reread.value(QStringLiteral("engine")).toInt(), 5);
    EXPECT_EQ(reread.value(QStringLiteral("asrEnabled")).toString(), u"yes");
}

// A plain file at the folder's path keeps the folder from being created. The Engine must come up
// with no files, and must not delete or overwrite what is in the way.
TEST(Engine, AKnowledgeBaseFolderThatCannotBeReadStillLetsTheControllerUp) {
    TempHome home;
    // A file where the knowledge-base folder should be.
    QFile blocker(home.path("data/Pelnor/kb"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    Engine engine(home.services());
    EXPECT_TRUE(engine.knowledge().kb()->files().empty());
    QFile kept(home.path("data/Pelnor/kb"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "not a folder");
}

TEST(Engine, StartPointsCurrentHereLogsTheLaunchAndRunsTheLaunchStepsInOrder) {
    TempHome home;
    Engine engine(home.services());
    std::vector<int> order;
    // Holds the first step back until the test sets it. Had the steps run side by side, the second
    // would already have entered its 2 when `order` is checked for emptiness.
    pelnor::Promise<void> firstDone;
    engine.session().addLaunchStep([&]() -> QCoro::Task<> {
        co_await awaitCore(firstDone.future());
        order.push_back(1);
    });
    engine.session().addLaunchStep([&]() -> QCoro::Task<> {
        order.push_back(2);
        co_return;
    });
    engine.start();
    EXPECT_EQ(Engine::current(), &engine);
    EXPECT_TRUE(engine.session().isStarted());
    EXPECT_EQ(home.logLines(QStringLiteral("[app] Pelnor ")).size(), 1);
    EXPECT_TRUE(home.logLines(QStringLiteral("[app] Pelnor "))[0].endsWith(
        QStringLiteral(" starting; log: ") + home.path("state/Pelnor/logs/native.log")));
    // The second step waits for the first.
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.empty());
    firstDone.set({});
    // Waits for both steps, which use locals of this test by reference.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The speech-language task asked the sources and published the catalog.
    EXPECT_TRUE(pelnor::test::waitUntil([] { return LanguageCatalog::shared().loaded(); }));
}

TEST(Engine, TheLaunchChainStartsTheSettingsSyncAndMakesTheTeamsConnection) {
    TempHome home;
    const QString folder = home.path("sync");
    QDir().mkpath(folder);
    {
        SyncFolderSettings::Payload payload;
        // An hour ahead of now, so the folder's settings count as newer than the ones stored
        // locally and are taken over.
        payload.updatedAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        payload.device = QStringLiteral("other-pc");
        payload.defaults.insert(QStringLiteral("userName"), QStringLiteral("Ann Lee"));
        QFile file(folder + "/settings.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SyncFolderSettings::encode(payload));
    }
    {
        Settings settings(home.settingsFilePath());
        settings.setValue(QStringLiteral("syncFolder"), folder);
        settings.sync();
    }
    Engine engine(home.services());
    // The spies are attached before start(), as signals sent earlier would not be counted.
    QSignalSpy applied(&engine, &Engine::syncedSettingsApplied);
    QSignalSpy ai(&engine, &Engine::aiChanged);
    EXPECT_EQ(engine.teams(), nullptr);
    engine.start();
    // The Teams connection comes after the settings sync in the launch chain, so once it exists
    // the synced results can be checked without more waiting.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return engine.teams() != nullptr; }));
    EXPECT_EQ(engine.services().syncFolderSettings->filePath(), folder + "/settings.json");
    EXPECT_EQ(engine.services().settings->string(QStringLiteral("userName")), u"Ann Lee");
    EXPECT_EQ(applied.count(), 1);
    EXPECT_GE(ai.count(), 1); // the AI settings were applied again
}

TEST(Engine, TranslationTakesItsSourceFromTheRecognitionLanguage) {
    struct Row {
        const char* language;
        const char* target;
        std::optional<QString> source;
    };
    // The part before the first hyphen is the source: "yue-Hant-HK" gives "yue". Where that part
    // is empty, as in "" or "-x", English is assumed, unless the target is English itself; then
    // there is no source.
    const Row rows[] = {{"fr-FR", "zh-Hans", "fr"},
                        {"yue-Hant-HK", "en", "yue"},
                        {"", "zh-Hans", "en"},
                        {"", "en-GB", std::nullopt}, // detected
                        {"-x", "de", "en"}};
    for (const Row& row : rows) {
        EXPECT_EQ(TranslationControl::translationSourceLanguage(QString::fromLatin1(row.language),
                                                                QString::fromLatin1(row.target)),
                  row.source)
            << row.language;
    }
}

TEST(Engine, ConstructionEndsWithTheAiSettingsAppliedToTheEngines) {
    struct Row {
        OnDeviceModel::State onDevice;
        bool available;
    };
    for (const Row& row : {Row{OnDeviceModel::State::Available, true},
                           Row{OnDeviceModel::State::NotInstalled, false}}) {
        TempHome home;
        home.onDeviceModel->setState(row.onDevice);
        Engine engine(home.services());
        // No provider key: the on-device model is the only way, and it decides.
        EXPECT_EQ(engine.aiAvailable(), row.available);
        EXPECT_FALSE(engine.apiAvailable());
        // A reason is given exactly when AI is unavailable: empty in the first row, not empty in
        // the second.
        EXPECT_EQ(engine.aiUnavailableReason().isEmpty(), row.available);
        EXPECT_FALSE(engine.aiStatus().isEmpty());
        EXPECT_EQ(engine.uiLang(), u"en");
        // The storefront country was settled on the way.
        EXPECT_TRUE(engine.services().settings->isStored(QStringLiteral("storefrontCountry")));
        // Attached after construction, so it counts the signals of the explicit call below and not
        // those of the constructor.
        QSignalSpy changed(&engine, &Engine::aiChanged);
        engine.applyAiSettings();
        EXPECT_GE(changed.count(), 1);
    }
}

} // namespace
} // namespace corvela

/*
 * Runs the notes section object against a whole engine, without a window. Each test first prepares
 * the temporary home, then calls start(), and then compares three views of the same state: the
 * section's getters, the stored settings and the engine. Writes go both ways, through the
 * section's setters and straight into the settings, to show that the section keeps no stale copy.
 */
#include "settings/screens/NotesSection.h"

#include "languages/L10n.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "GatedRecognizers.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// The notes and questions section on the whole controller in a temporary home.
class NotesSectionTest : public ::testing::Test {
protected:
    // Called by each test instead of SetUp(), so that a test can first set the on-device model's
    // state or put a model file in place. The shared pointers are copied out before `services` is
    // moved into the engine, and the section is attached last, once the AI settings are applied.
    void start() {
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        services.recognizers = recognizers;
        settings = services.settings;
        models = services.modelStore;
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
        section.setEngine(engine.get());
    }
    // Opens the gate so that no recognizer start stays held while the fixture is destroyed.
    void TearDown() override { recognizers->releaseAll(); }

    test::TempHome home;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::shared_ptr<Settings> settings;
    std::shared_ptr<ModelStore> models;
    std::unique_ptr<Engine> engine;
    // Declared after the engine it points to, so it is destroyed first.
    NotesSection section;
};

TEST_F(NotesSectionTest, WithoutALanguageModelTheFeatureSwitchesWaitAndSayWhy) {
    // Set before start(), so that the engine finds no language model from the beginning.
    home.onDeviceModel->setState(OnDeviceModel::State::NotInstalled);
    start();
    ASSERT_FALSE(section.aiAvailable());
    EXPECT_TRUE(section.aiNotReadyText().startsWith(u"AI not ready: "))
        << section.aiNotReadyText().toStdString();
    // The reason is the engine's own, translated and put behind the prefix, so the section and the
    // engine cannot give different explanations.
    EXPECT_EQ(section.aiNotReadyText(),
              "AI not ready: " + L10n::text(engine->aiUnavailableReason()));
    EXPECT_FALSE(section.apiAvailable());
    // Without a tested API provider, deep answers explain what they need, and nothing more.
    EXPECT_TRUE(section.agentExplanation().startsWith(u"Needs an API provider above"));
    EXPECT_FALSE(section.agentExplanation().contains(u"model calls"));
    // Never written: every switch on but low power.
    EXPECT_FALSE(section.lowPower());
    EXPECT_TRUE(section.notesEnabled());
    EXPECT_TRUE(section.qaAutoAnswer());
    EXPECT_TRUE(section.qaAgent());
    EXPECT_EQ(section.embeddingModel(), "text-embedding-3-small");
    EXPECT_EQ(section.storedInText(), "This device");
}

TEST_F(NotesSectionTest, TheSwitchesAreStoredAndThePaceFollowsLowPower) {
    start();
    QSignalSpy changed(&section, &NotesSection::stateChanged);
    section.setLowPower(true);
    EXPECT_TRUE(settings->boolean("lowPower"));
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[pace] low power on")));
    section.setLowPower(false);
    EXPECT_TRUE(home.hasLogLine(QStringLiteral("[pace] low power off")));
    // Pairs each stored key with its setter and getter as member pointers, so one loop covers all
    // six. A new switch needs a row here, and the signal count below must grow by two.
    const struct {
        const char* key;
        void (NotesSection::*set)(bool);
        bool (NotesSection::*get)() const;
    } switches[] = {
        {"notesEnabled", &NotesSection::setNotesEnabled, &NotesSection::notesEnabled},
        {"qaEnabled", &NotesSection::setQaEnabled, &NotesSection::qaEnabled},
        {"qaAutoAnswer", &NotesSection::setQaAutoAnswer, &NotesSection::qaAutoAnswer},
        {"qaGeneralFallback", &NotesSection::setQaGeneralFallback,
         &NotesSection::qaGeneralFallback},
        {"qaAgent", &NotesSection::setQaAgent, &NotesSection::qaAgent},
        {"icloudSync", &NotesSection::setSyncEnabled, &NotesSection::syncEnabled},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.key);
        (section.*s.set)(false);
        // Read with a default of true: if the setter had stored nothing, this would give true and
        // fail.
        EXPECT_FALSE(settings->boolean(QString::fromLatin1(s.key), true));
        EXPECT_FALSE((section.*s.get)());
        // Written elsewhere: the switch follows.
        settings->setValue(QString::fromLatin1(s.key), true);
        EXPECT_TRUE((section.*s.get)());
    }
    // Six switches changed twice each make 12. The two low power changes above were also seen by
    // this spy, hence "at least".
    EXPECT_GE(changed.count(), 12);

    // The embedding model is stored as typed and applied only on Return.
    QSignalSpy applied(engine.get(), &Engine::aiChanged);
    // The setter alone must store the name without the engine announcing changed AI settings.
    section.setEmbeddingModel(QStringLiteral("text-embedding-3-large"));
    EXPECT_EQ(settings->string("embeddingModel"), "text-embedding-3-large");
    EXPECT_EQ(applied.count(), 0);

    // The trailing slash is dropped on storing, so "Sync/" and "Sync" name the same folder.
    section.chooseSyncFolder(QUrl::fromLocalFile(home.path(QStringLiteral("Sync/"))));
    EXPECT_EQ(settings->string("syncFolder"), QDir::cleanPath(home.path(QStringLiteral("Sync"))));
    // A web address is ignored and the earlier folder stays, rather than being cleared.
    section.chooseSyncFolder(QUrl(QStringLiteral("https://example.com/folder")));
    EXPECT_EQ(settings->string("syncFolder"), QDir::cleanPath(home.path(QStringLiteral("Sync"))))
        << "only a folder on this computer";
}

TEST_F(NotesSectionTest, RemovingTheSearchModelLetsItGoAndListsTheDocumentsAgain) {
    // The model's file at its exact size counts as installed.
    const QString path = ModelStore::searchModelPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing gives the file its full length without writing any content; the size alone is what
    // makes it count. It is closed before start(), so the engine meets a finished file.
    ASSERT_TRUE(file.resize(ModelStore::kSearchModelBytes));
    file.close();
    start();
    EXPECT_EQ(section.searchState(), "installed");
    EXPECT_EQ(section.searchText(), "Search-by-meaning model installed");
    section.removeSearchModel();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(section.searchState(), "missing");
    EXPECT_EQ(section.searchText(), "Search-by-meaning model not downloaded (~440 MB, once)");
    EXPECT_TRUE(section.canDownload());
    // Deleting the file is not enough: the engine must also drop the model it holds, or searches
    // could go on using it.
    EXPECT_EQ(engine->embedding().searchModel(), nullptr);
    EXPECT_FALSE(section.vectorsWaiting()) << "no vectors without the model";
}

} // namespace
} // namespace corvela

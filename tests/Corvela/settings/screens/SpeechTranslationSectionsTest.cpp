/*
 * Checks the translation and speech recognition settings sections against a real Engine, with
 * settings kept in a temporary home and model files fetched from an HTTP server run by the test. A
 * test may first put model files on disk, then calls start(), which builds the engine and keeps
 * shared handles to its settings and model store, and then hands the engine to a section or loads
 * the section's screen. Results are read back from the section, the settings and the disk.
 * Downloads run asynchronously, so the tests wait for the section's task before judging the
 * outcome.
 */
#include "settings/screens/SpeechSection.h"
#include "settings/screens/TranslationSection.h"

#include "languages/LanguageCatalog.h"
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include "FakeHttpServer.h"
#include "GatedRecognizers.h"
#include "ReplyGate.h"
#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::FakeHttpServer;
using pelnor::test::waitUntil;

// QFile does not create missing folders, so the parent path is made first. A failed ASSERT_TRUE
// leaves only this helper; the calling test runs on, already marked as failed.
void putFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("gguf");
}

// Both files of a size in place.
void install(const QString& size) {
    // The files go straight to disk without the store hearing of it, which is why the tests that
    // install before start() call refreshInstalledSizes() afterwards.
    const ModelStore::PreciseModel model = ModelStore::preciseModel(size);
    putFile(ModelStore::modelFolder(size) + u'/' + model.model);
    putFile(ModelStore::modelFolder(size) + u'/' + model.mmproj);
}

// The translation and speech recognition sections on the whole controller in a temporary
// home; the precise models come from a model host on loopback.
class SpeechTranslationSections : public ::testing::Test {
protected:
    // The flag goes to the home's device and to the store's own Device, so both agree on whether
    // precise models are allowed. English is stored because the tests compare shown texts
    // literally.
    void start(bool preciseAllowed) {
        home.device.preciseAllowed = preciseAllowed;
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        services.recognizers = recognizers;
        const QString host = QString::fromStdString(server.url());
        services.modelStore = std::make_shared<ModelStore>(
            ModelStore::Device{preciseAllowed, false},
            ModelStore::Sources{host, host, QStringLiteral("none")}, services.clock);
        // The services are moved into the engine below, so the shared pointers are copied out
        // first; afterwards the tests and the engine work on the same settings and store.
        settings = services.settings;
        models = services.modelStore;
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
    }
    // Recognizers still held by their gates are let go first, so that a recognizer start in
    // progress can end; only then is it waited for and the engine destroyed. The null check covers
    // a test that ended before start() made the engine.
    void TearDown() override {
        recognizers->releaseAll();
        if (engine) {
            EXPECT_TRUE(waitUntil([this] { return !engine->recognizer().lastStart().running(); }));
        }
        engine.reset();
    }
    // Serves both files of a size.
    void serve(const QString& size) {
        // Four bytes count as a whole model here: the download test expects the size to be
        // installed once both files have been fetched.
        const ModelStore::PreciseModel model = ModelStore::preciseModel(size);
        for (const QString& file : {model.model, model.mmproj}) {
            server.on("GET", ("/" + model.repo + "/resolve/main/" + file).toStdString(),
                      [](const FakeHttpServer::Request&) {
                          return FakeHttpServer::Reply{.body = "gguf"};
                      });
        }
    }
    static QStringList texts(ChoiceRows& rows) {
        QStringList shown;
        for (int row = 0; row < rows.count(); ++row) {
            shown.append(rows.data(rows.index(row), ChoiceRows::TitleRole).toString());
        }
        return shown;
    }

    // Members are destroyed in reverse order, so an engine still alive goes before the home and
    // the server it uses.
    FakeHttpServer server;
    test::TempHome home;
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::shared_ptr<Settings> settings;
    std::shared_ptr<ModelStore> models;
    std::unique_ptr<Engine> engine;
};

TEST_F(SpeechTranslationSections, TheStoredTargetAlwaysHasItsOption) {
    start(false);
    settings->setValue("translationBackend", QStringLiteral("gpt"));
    settings->setValue("apiProvider", QStringLiteral("openai"));
    TranslationSection section;
    // Attached before setEngine() so that the rows' first filling is checked too; in Fatal mode a
    // model that breaks the item model rules ends the test program at once.
    QAbstractItemModelTester tester(section.targets(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    section.setEngine(engine.get());
    ASSERT_EQ(section.backends()->count(), 2);
    EXPECT_EQ(section.backendIndex(), 1);
    // With an API provider, the built-in common languages.
    QStringList codes;
    for (const LanguageCatalog::Entry& entry :
         LanguageCatalog::entries(LanguageCatalog::commonCodes())) {
        codes.append(entry.code);
    }
    const struct {
        const char* stored;
        const char* shown;
        bool added;
    } cases[] = {
        {"ja", "ja", false},
        // No entry serves it: added, and shown.
        {"tlh", "tlh", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        settings->setValue("targetLanguage", QString::fromLatin1(c.stored));
        EXPECT_EQ(section.shownTarget(), QString::fromLatin1(c.shown));
        EXPECT_EQ(section.targets()->indexOf(QString::fromLatin1(c.stored)) >= 0, true);
        // "ja" is among the common codes, so the count stays at codes.size(); "tlh" is not, so its
        // extra row makes it codes.size() + 1.
        EXPECT_EQ(section.targets()->count(), codes.size() + (c.added ? 1 : 0));
        EXPECT_EQ(settings->string("targetLanguage"), QString::fromLatin1(c.stored))
            << "only a pick stores";
    }
    section.pickTarget(QStringLiteral("de"));
    EXPECT_EQ(settings->string("targetLanguage"), "de");
    EXPECT_EQ(section.shownTarget(), "de");
    // A code without a row is refused, so the "de" picked before stays stored.
    section.pickTarget(QStringLiteral("not-offered"));
    EXPECT_EQ(settings->string("targetLanguage"), "de");

    section.setBackend(QStringLiteral("apple"));
    EXPECT_EQ(settings->string("translationBackend"), "apple");
    EXPECT_EQ(section.backendIndex(), 0);
    section.setBackend(QStringLiteral("nonsense"));
    EXPECT_EQ(settings->string("translationBackend"), "apple");
}

TEST_F(SpeechTranslationSections, ADownloadedSizeSwitchesToThePreciseRecognizerWhenStillChosen) {
    install(QStringLiteral("1.7B"));
    start(true);
    models->refreshInstalledSizes();
    serve(QStringLiteral("0.6B"));
    SpeechSection section;
    QAbstractItemModelTester tester(section.sizes(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    section.setEngine(engine.get());
    EXPECT_TRUE(section.preciseAllowed());
    EXPECT_EQ(texts(*section.sizes()), (QStringList{"0.6B  (~970 MB)", "1.7B  (~2400 MB) ✓"}));
    // The state speaks of the chosen size, not of the whole list: 1.7B is installed, yet it reads
    // "missing" until 1.7B is chosen.
    EXPECT_EQ(section.sizeState(), "missing");

    // The installed size shows at once; choosing it only stores it.
    section.setModelSize(QStringLiteral("1.7B"));
    EXPECT_EQ(settings->string("qwenModelSize"), "1.7B");
    EXPECT_EQ(section.sizeState(), "installed");
    EXPECT_NE(settings->string("engine"), "qwen");

    section.setModelSize(QStringLiteral("0.6B"));
    section.download();
    // Checked right after download() with no waiting, so the condition must flip as the task
    // starts, not when the first bytes arrive.
    EXPECT_FALSE(section.canDownload()) << "one download at a time";
    ASSERT_TRUE(waitUntil([&] { return !section.downloadTask().running(); }));
    EXPECT_TRUE(ModelStore::isInstalled(QStringLiteral("0.6B")));
    EXPECT_EQ(section.sizeState(), "installed");
    EXPECT_EQ(texts(*section.sizes()).front(), "0.6B  (~970 MB) ✓");
    EXPECT_EQ(settings->string("engine"), "qwen") << "recognition switched to the precise model";

    section.remove(QStringLiteral("0.6B"));
    EXPECT_FALSE(ModelStore::isInstalled(QStringLiteral("0.6B")));
    EXPECT_EQ(section.sizeState(), "missing");
}

TEST_F(SpeechTranslationSections, TheRowsCancelStopsTheDownloadAndLeavesNoPartialFile) {
    start(true);
    models->refreshInstalledSizes();
    // The projector comes at once; the model slowly: a first piece, then nothing until the
    // test lets the rest go.
    const ModelStore::PreciseModel model = ModelStore::preciseModel(QStringLiteral("0.6B"));
    const std::string base = "/" + model.repo.toStdString() + "/resolve/main/";
    server.on("GET", base + model.mmproj.toStdString(),
              [](const FakeHttpServer::Request&) { return FakeHttpServer::Reply{.body = "gguf"}; });
    pelnor::test::ReplyGate gate;
    server.on(
        "GET", base + model.model.toStdString(),
        [side = gate.side()](const FakeHttpServer::Request&) {
            // Chunk 0 is sent at once; chunk 1 waits in side.block() until the gate opens. Each is
            // 1 << 20 = 1048576 bytes, so of 2097152 bytes in all only the first half can have
            // arrived at the cancel.
            return FakeHttpServer::Reply{
                .chunks = {std::string(1 << 20, 'g'), std::string(1 << 20, 'g')},
                .beforeChunk = [side](std::size_t index) { return index == 0 || side.block(); }};
        });
    settings->setValue("qwenModelSize", QStringLiteral("0.6B"));
    test::Screen screen(QStringLiteral("Pelnor.Settings"), QStringLiteral("SpeechSectionView"),
                        {{QStringLiteral("engine"), QVariant::fromValue(engine.get())}},
                        QSize(540, 0));
    ASSERT_TRUE(screen.ready());
    auto* section = screen.root()->property("section").value<SpeechSection*>();
    ASSERT_TRUE(section);
    EXPECT_FALSE(screen.find(QStringLiteral("speech-model-cancel"))->isVisible());

    ASSERT_EQ(section->sizeState(), "missing");
    ASSERT_TRUE(screen.click(QStringLiteral("speech-model-download")));
    const QString partial = ModelStore::modelFolder(QStringLiteral("0.6B")) + u'/' + model.model +
                            QStringLiteral(".part");
    // The partial file proves that the client has begun writing, the gate that the server stands
    // before the second chunk; only together do they make sure that the download is midway.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(partial); }));
    gate.waitUntilReached();
    screen.settle();
    EXPECT_EQ(section->sizeState(), "downloading");
    screen.grab(QStringLiteral("settings"), QStringLiteral("speech-downloading"),
                [this](const QString& lang) {
                    settings->setValue("defaultLanguage", lang);
                    engine->applyAiSettings();
                });
    // The cancel comes before the gate opens; the other way round the rest could arrive and the
    // download complete before the click. Opening it afterwards lets the server's blocked reply
    // end.
    ASSERT_TRUE(screen.click(QStringLiteral("speech-model-cancel")));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !section->downloadTask().running(); }));
    screen.settle();
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_FALSE(
        QFile::exists(ModelStore::modelFolder(QStringLiteral("0.6B")) + u'/' + model.model));
    EXPECT_FALSE(ModelStore::isInstalled(QStringLiteral("0.6B")));
    EXPECT_EQ(section->sizeState(), "missing");
    EXPECT_FALSE(screen.find(QStringLiteral("speech-model-error"))->isVisible()) << "no error";
    EXPECT_FALSE(screen.find(QStringLiteral("speech-model-cancel"))->isVisible());
    EXPECT_NE(settings->string("engine"), "qwen");
}

TEST_F(SpeechTranslationSections, AFailedDownloadShowsItsErrorAndSwitchesNothing) {
    start(true);
    SpeechSection section;
    section.setEngine(engine.get());
    section.setModelSize(QStringLiteral("0.6B"));
    // The host serves nothing.
    section.download();
    ASSERT_TRUE(waitUntil([&] { return !section.downloadTask().running(); }));
    EXPECT_FALSE(section.lastError().isEmpty());
    EXPECT_EQ(section.sizeState(), "missing");
    EXPECT_TRUE(section.canDownload());
    EXPECT_NE(settings->string("engine"), "qwen");
    EXPECT_FALSE(QFileInfo::exists(ModelStore::modelFolder(QStringLiteral("0.6B")) + u'/' +
                                   ModelStore::preciseModel(QStringLiteral("0.6B")).model));
}

// One store downloads every model: the voiceprint model's failure, from the voiceprints page,
// is not shown as the precise model's, which was never asked for.
TEST_F(SpeechTranslationSections, AnotherModelsFailedDownloadIsNotShownUnderThePreciseModel) {
    start(true);
    SpeechSection section;
    section.setEngine(engine.get());
    // The host serves nothing.
    QCoro::waitFor(models->downloadVoiceModel());
    ASSERT_TRUE(models->lastError()) << "the voiceprint model's download failed";
    EXPECT_TRUE(section.lastError().isEmpty()) << section.lastError().toStdString();

    section.setModelSize(QStringLiteral("0.6B"));
    section.download();
    ASSERT_TRUE(waitUntil([&] { return !section.downloadTask().running(); }));
    EXPECT_FALSE(section.lastError().isEmpty()) << "its own failure shows";
}

TEST_F(SpeechTranslationSections, AMachineBelowTheLineListsItsModelsForRemovalOnly) {
    install(QStringLiteral("1.7B"));
    install(QStringLiteral("0.6B"));
    start(false);
    models->refreshInstalledSizes();
    SpeechSection section;
    section.setEngine(engine.get());
    EXPECT_FALSE(section.preciseAllowed());
    // 1.7B was installed first but is listed second, so the order does not come from when the
    // files were made.
    EXPECT_EQ(section.installedSizes(), (QStringList{"0.6B", "1.7B"}));
    EXPECT_EQ(section.downloadedText(QStringLiteral("1.7B")), "Downloaded model 1.7B");
    section.download();
    // The task itself tests false because download() started none; asking whether it is running
    // would not tell that from a task already finished.
    EXPECT_FALSE(section.downloadTask()) << "nothing can be downloaded here";
    section.remove(QStringLiteral("1.7B"));
    EXPECT_EQ(section.installedSizes(), (QStringList{"0.6B"}));
}

} // namespace
} // namespace corvela

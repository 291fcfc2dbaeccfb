// The import sheet's view model on the whole controller, without QML: what its options form
// offers and keeps, and what reaches the pipeline.

#include "import/screens/ImportSheet.h"

#include "ImportScreenHome.h"
#include "SmallDisk.h"
#include "WaitUntil.h"
#include "languages/L10n.h"
#include "session/records/ImportControl.h"
#include "settings/Settings.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using Kind = ImportPipeline::Stage::Kind;

// Googletest builds a new fixture for each test, so each one starts with a controller of its own
// in rig, while the media files come from one shared set. Tests change options through the sheet
// and read the pipeline through importer(), which is how they tell what the sheet merely holds
// from what has reached the pipeline.
class ImportSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path means the media could not be made. A fatal failure in SetUp keeps the test
        // body from running, so the reason shows here and not as a puzzling failure of prepare().
        ASSERT_FALSE(media().meeting.isEmpty()) << media().error.toStdString();
        // The interface language is shared by the whole program, and the texts expected below are
        // English.
        L10n::setLang("en");
    }
    static const test::ImportMedia& media() { return test::ImportMedia::shared(); }
    ImportPipeline& importer() { return rig.engine->importer(); }

    test::ImportScreenHome rig;
};

TEST_F(ImportSheetTest, TheOptionsTakeTheProbedDefaultsAndReachThePipelineOnlyAtStart) {
    ASSERT_TRUE(importer().prepare(media().meeting, false));
    ImportSheet sheet;
    // Connected before setEngine(), so the signals of attaching the engine and of the probe's end
    // are both counted.
    QSignalSpy changed(&sheet, &ImportSheet::changed);
    sheet.setEngine(rig.engine.get());
    // The next four checks describe a file still being read. Had the probe already ended, the
    // subtitle and canStart() would differ, so the test stops here.
    ASSERT_EQ(importer().stage().kind, Kind::probing);
    EXPECT_EQ(sheet.phase(), "options");
    EXPECT_EQ(sheet.title(), "Weekly call.m4a");
    EXPECT_EQ(sheet.subtitle(), "reading the file…");
    EXPECT_FALSE(sheet.canStart());

    // Idle only says that the probe is over; an unreadable file comes to idle as well. Whether the
    // import can start is checked on its own below.
    ASSERT_TRUE(waitUntil([&] { return importer().stage().kind == Kind::idle; }));
    EXPECT_EQ(sheet.config(), importer().config()) << "the defaults set once the file is probed";
    // Only the tens of seconds are fixed: any length from 0:20 to 0:29 passes.
    EXPECT_TRUE(sheet.subtitle().startsWith("Duration 0:2")) << sheet.subtitle().toStdString();
    EXPECT_FALSE(sheet.subtitleIsError());
    EXPECT_TRUE(sheet.canStart());
    EXPECT_FALSE(sheet.movie());
    EXPECT_TRUE(sheet.projects().contains("Apollo"));
    EXPECT_TRUE(sheet.showsSpeakers()) << "the diarizer model is installed";
    // indexOf() gives -1 for an engine that is not offered, so 1 or more means it is offered and
    // is not the first entry.
    EXPECT_GE(sheet.notesEngines()->indexOf(ImportPipeline::Notes::api("openai").text()), 1);
    EXPECT_FALSE(sheet.showsNoEngineNote());
    EXPECT_GT(changed.count(), 0);

    // A copy from before any option is changed, compared again once the sheet has been through
    // many settings.
    const ImportPipeline::Config defaults = importer().config();
    sheet.setProject("Apollo");
    sheet.setLanguage("es-ES");
    sheet.setTranslation("apple");
    EXPECT_TRUE(sheet.sameLanguage()) << "recognizing Spanish into Spanish";
    sheet.setLanguage("en-US");
    EXPECT_FALSE(sheet.sameLanguage());
    EXPECT_EQ(sheet.targetLanguage(), "es");
    EXPECT_EQ(sheet.targetName(), "Spanish");
    EXPECT_EQ(sheet.translatedBy(), "") << "only AI translation names its engine";
    sheet.setLanguage("");
    EXPECT_FALSE(sheet.sameLanguage()) << "automatic detection shows the target";

    // AI translation names the notes engine, else the chosen provider.
    sheet.setTranslation("ai");
    sheet.setNotes("off");
    EXPECT_EQ(sheet.translatedBy(), "Translated by OpenAI");
    // Changed in the settings and not through the sheet, whose text must follow without any of its
    // setters being called.
    rig.engine->services().settings->setValue("apiProvider", QStringLiteral("apple"));
    EXPECT_EQ(sheet.translatedBy(), "Translated by On-device model");

    // With no engine the toggles are off limits but keep their values.
    ASSERT_TRUE(sheet.makeNotes());
    // The notes engine is still off from above, which disables the toggles; makeNotes() must stay
    // true so that choosing an engine brings the old choice back.
    EXPECT_FALSE(sheet.notesTogglesEnabled());
    EXPECT_TRUE(sheet.makeNotes());
    sheet.setNotes(ImportPipeline::Notes::api("openai").text());
    EXPECT_TRUE(sheet.notesTogglesEnabled());
    EXPECT_EQ(sheet.config().notes, ImportPipeline::Notes::api("openai"));
    sheet.setNotes("api(\"nobody\")");
    EXPECT_EQ(sheet.config().notes, ImportPipeline::Notes::off()) << "an engine not offered";

    EXPECT_EQ(importer().config(), defaults) << "nothing reaches the pipeline before Start";

    // A change of recognizer to one without the language takes its first language.
    sheet.setLanguage("en-US");
    sheet.setAsr("qwen");
    EXPECT_EQ(sheet.asr(), "qwen");
    const auto qwen = LanguageCatalog::shared().recognizerLanguages(RecognizerEngine::precise);
    // The expectation is worked out from the catalog, so the test holds whichever languages this
    // recognizer lists: en-US stays if offered, otherwise the first language is taken, or an empty
    // one if there are none.
    bool offered = false;
    for (const auto& entry : qwen) {
        offered = offered || entry.code == "en-US";
    }
    EXPECT_EQ(sheet.language(),
              offered ? QString("en-US") : (qwen.isEmpty() ? QString() : qwen.first().code));
    // The recognizer is set before the language because changing it may replace the language.
    sheet.setAsr("apple");
    sheet.setLanguage("en-US");
    sheet.setTranslation("off");
    sheet.setNotes("off");
    sheet.setSpeakers(false);

    sheet.start();
    // The counterpart of the check against the defaults: start() is what hands the sheet's options
    // over.
    EXPECT_EQ(importer().config(), sheet.config());
    EXPECT_EQ(sheet.phase(), "running");
    EXPECT_TRUE(sheet.canCancel());

    // Closing leaves the run going.
    importer().setPresented(true);
    QSignalSpy closed(&sheet, &ImportSheet::closed);
    sheet.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(importer().presented());
    EXPECT_TRUE(importer().stage().busy());
    // A cancel is only a request at first: cancelling() is true at once, while the stage turns to
    // cancelled later, so the test has to wait for it.
    sheet.cancelRun();
    EXPECT_TRUE(sheet.cancelling());
    ASSERT_TRUE(waitUntil([&] { return importer().stage().kind == Kind::cancelled; }));
    EXPECT_EQ(sheet.phase(), "finished");
    // A cancelled run counts as finished but has saved nothing to view.
    EXPECT_FALSE(sheet.showsViewRecord());
}

// The project chosen on an open sheet may be renamed or removed elsewhere: a renamed one is
// followed, before Start and during the run, and a removed one is said so and never made again.
TEST_F(ImportSheetTest, ARenamedProjectIsFollowedAndARemovedOneIsNotMadeAgain) {
    const QString root = rig.engine->knowledge().kbRoot();
    // A false result is the good one here: the project was created.
    ASSERT_FALSE(rig.engine->knowledge().createProject("Borealis"));
    rig.engine->knowledge().refreshKnowledgeBase();
    ASSERT_TRUE(importer().prepare(media().meeting, false));
    ImportSheet sheet;
    sheet.setEngine(rig.engine.get());
    ASSERT_TRUE(waitUntil([&] { return importer().stage().kind == Kind::idle; }));
    sheet.setAsr("apple");
    sheet.setLanguage("en-US");
    sheet.setTranslation("off");
    sheet.setNotes("off");
    sheet.setSpeakers(false);

    sheet.setProject("Borealis");
    // Deleted after it was chosen, so the sheet is left holding a name that no longer exists. It
    // must say so and block Start, and not quietly switch to another project.
    rig.engine->deleteProject("Borealis");
    const QString gone = "Project \"Borealis\" no longer exists; choose another project";
    EXPECT_EQ(sheet.projectNote(), gone);
    EXPECT_FALSE(sheet.canStart());
    // The pipeline given the stale choice all the same refuses it.
    importer().setConfig(sheet.config());
    // Started on the pipeline directly, past the sheet's canStart(), to show that the pipeline
    // makes the check itself.
    importer().start();
    ASSERT_TRUE(waitUntil([&] { return !importer().stage().busy(); }));
    EXPECT_EQ(importer().stage().kind, Kind::failed);
    EXPECT_EQ(importer().stage().message.text(), gone);
    // Saving into a missing project must not bring its folder back.
    EXPECT_FALSE(QDir(root + "/Borealis").exists());
    EXPECT_FALSE(sheet.projects().contains("Borealis"));

    // Takes the pipeline out of the failed stage, so that another project can be chosen and Start
    // allowed again.
    importer().retry();
    sheet.setProject("Apollo");
    EXPECT_EQ(sheet.projectNote(), "");
    rig.engine->renameProject("Apollo", "Artemis");
    EXPECT_EQ(sheet.project(), "Artemis");
    ASSERT_TRUE(sheet.canStart());
    sheet.start();
    // The second rename has to come while the run is going; if the run had already ended, the
    // checks below would say nothing about following a rename during it.
    ASSERT_TRUE(importer().stage().busy());
    rig.engine->renameProject("Artemis", "Cassini");
    ASSERT_TRUE(waitUntil([&] { return !importer().stage().busy(); }));
    ASSERT_EQ(importer().stage().kind, Kind::done)
        << importer().stage().message.text().toStdString();
    EXPECT_EQ(importer().savedProject(), "Cassini");
    // Exactly one record, under the last name. Together with the two missing folders below, this
    // shows that neither earlier name was used for saving.
    EXPECT_EQ(QDir(root + "/Cassini/transcripts").entryList({"*.json"}, QDir::Files).size(), 1);
    EXPECT_FALSE(QDir(root + "/Apollo").exists());
    EXPECT_FALSE(QDir(root + "/Artemis").exists());
}

// An import whose record a full disk refuses is kept, not failed: the sheet offers no Retry
// and a retry asked for all the same runs nothing, its text follows the interface language,
// and once there is room exactly one record is stored.
TEST_F(ImportSheetTest, AnImportKeptOnAFullDiskIsNotRunAgain) {
    // The disk of 2 MiB, or 2,097,152 bytes, is mounted on the Apollo folder alone, so filling it
    // leaves the rest of the knowledge base with room.
    test::SmallDisk disk(rig.engine->knowledge().kbRoot() + "/Apollo", 2 * 1024 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no file system of our own can be mounted here: "
                     << disk.error().toStdString();
    }
    ASSERT_TRUE(importer().prepare(media().meeting, false));
    ImportSheet sheet;
    sheet.setEngine(rig.engine.get());
    ASSERT_TRUE(waitUntil([&] { return importer().stage().kind == Kind::idle; }));
    sheet.setProject("Apollo");
    sheet.setAsr("apple");
    sheet.setLanguage("en-US");
    sheet.setTranslation("off");
    sheet.setNotes("off");
    sheet.setSpeakers(false);
    // Filled after the probe and just before Start, so that the save is the step that meets the
    // full disk.
    ASSERT_GT(disk.fill(), 0u);
    ASSERT_TRUE(sheet.canStart());
    sheet.start();
    ASSERT_TRUE(waitUntil([&] { return !importer().stage().busy(); }));
    ASSERT_EQ(importer().stage().kind, Kind::failed);
    // The stage is failed for a kept import too. This count, and the closing kind "kept" below,
    // are what set it apart from a run that was lost.
    ASSERT_EQ(rig.engine->imports().keptImports(), 1);
    EXPECT_EQ(sheet.phase(), "finished");
    EXPECT_FALSE(sheet.canRetry());
    EXPECT_EQ(sheet.progress()->closingKind(), "kept");
    const QString kept = sheet.progress()->closingText().text();
    // The middle of the text is the reason for the failure, which is left open; only the wording
    // around it is fixed.
    EXPECT_TRUE(kept.startsWith("Saving the import failed: ") &&
                kept.endsWith("; it is kept and saved once there is room"))
        << kept.toStdString();
    // The text is asked for again after the switch, with no new run, so it has to be worded at the
    // time of asking. English is put back before the next check.
    L10n::setLang("zh");
    const QString chinese = sheet.progress()->closingText().text();
    L10n::setLang("en");
    EXPECT_TRUE(chinese.startsWith("导入入库失败：") &&
                chinese.endsWith("；已保留，有空间后自动保存"))
        << chinese.toStdString();
    // The run's log says it is kept, as a warning, and not that it failed.
    EXPECT_TRUE(rig.home.logLines("[import] failed").isEmpty());
    const QStringList logged = rig.home.logLines("[import] kept to be saved once there is room: ");
    EXPECT_EQ(logged.size(), 1) << logged.join('\n').toStdString();

    sheet.retry();
    EXPECT_EQ(importer().stage().kind, Kind::failed);
    // Room is made only after the refused retry, so the single record counted below comes from the
    // kept import and not from a second run.
    disk.free();
    EXPECT_FALSE(rig.engine->imports().saveKeptImports());
    EXPECT_EQ(rig.records(), 1);
}

TEST_F(ImportSheetTest, AFileThatCannotBeReadKeepsStartDisabled) {
    ASSERT_TRUE(importer().prepare(media().garbage, false));
    ImportSheet sheet;
    sheet.setEngine(rig.engine.get());
    ASSERT_TRUE(waitUntil([&] { return importer().stage().kind == Kind::idle; }));
    // Fatal, because the error is dereferenced two lines further down.
    ASSERT_TRUE(importer().sourceError());
    EXPECT_TRUE(sheet.subtitleIsError());
    EXPECT_EQ(sheet.subtitle(), importer().sourceError()->text());
    EXPECT_FALSE(sheet.canStart());
    // Called although canStart() is false, to show that start() checks for itself and does not
    // rely on a disabled button.
    sheet.start();
    EXPECT_EQ(importer().stage().kind, Kind::idle) << "Start does nothing while disabled";
}

} // namespace
} // namespace corvela

// The import sheet's QML on the whole controller, through the screen test kit, end to end: a
// real two-voice m4a decoded by FFmpeg, recognized by PocketSphinx, told apart by the tiny
// diarizer model, translated on the device, with notes and answers from a loopback model
// server, saved into the project.

#include "import/screens/ImportPresence.h"
#include "import/screens/ImportSheet.h"

#include "ImportScreenHome.h"
#include "Screen.h"
#include "WaitUntil.h"
#include "languages/L10n.h"
#include "languages/LanguageCatalog.h"
#include "reader/screens/RecordReaderModel.h"
#include "records/RecordFiles.h"
#include "records/TranscriptRecord.h"
#include "settings/Settings.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::waitUntil;

// How long a wait that takes in a whole recognition of the meeting may last. It takes seconds
// alone, and over the usual two minutes with the machine's cores loaded many times over; only
// a failing test waits this long, still inside the test run's limit.
constexpr std::chrono::minutes kRecognitionLimit(4);
using test::Screen;
using Kind = ImportPipeline::Stage::Kind;

// Each test gets its own rig, and so a fresh home, server and engine. The screen is made later, by
// open() or by the test itself, because the QML needs the engine and a presented file.
class ImportSheetDialog : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, so the tests can rely on both recordings.
    // Region and language are fixed because the tests compare English texts and pick "en-US" by
    // its tag.
    void SetUp() override {
        ASSERT_FALSE(media().meeting.isEmpty() || media().tone.isEmpty())
            << media().error.toStdString();
        LanguageCatalog::setCurrentRegion(QStringLiteral("US"));
        L10n::setLang("en");
    }
    // The QML holds a bare pointer to the engine, so the screen has to go before the rig does.
    void TearDown() override { screen.reset(); }

    static const test::ImportMedia& media() { return test::ImportMedia::shared(); }
    ImportPipeline& importer() { return rig.engine->importer(); }

    // The sheet on a file taken for import, once the file is probed.
    ImportSheet* open(const QString& path) {
        // These checks are EXPECT because ASSERT cannot be used in a function that returns a
        // value. Callers assert on the returned pointer instead, which is null when the QML did
        // not load.
        EXPECT_TRUE(importer().prepare(path, false));
        importer().setPresented(true);
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Import"), QStringLiteral("ImportSheetDialog"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(rig.engine.get())}});
        if (!screen->ready()) {
            return nullptr;
        }
        // Probing goes on after prepare() returns. An undecodable file ends at idle as well, with
        // its error in sourceError(), so this wait serves both kinds of file.
        EXPECT_TRUE(waitUntil([this] { return importer().stage().kind == Kind::idle; }));
        screen->settle();
        return screen->window()->property("sheet").value<ImportSheet*>();
    }
    // Opens the picker `name` and picks its row `tag`.
    ::testing::AssertionResult pick(const QString& name, const QString& tag) {
        if (auto clicked = screen->click(name); !clicked) {
            return clicked;
        }
        // Rows are named after their picker: "import-project" with the tag "Apollo" gives
        // "import-project-Apollo". The row is waited for because it may not exist until the click
        // has opened the list.
        const QString row = name + "-" + tag;
        if (!waitUntil([&] { return !screen->findAll(row).isEmpty(); })) {
            return ::testing::AssertionFailure() << "no row " << row.toStdString();
        }
        screen->settle();
        return screen->click(row);
    }
    QString textOf(const QString& name) const {
        return screen->find(name)->property("text").toString();
    }
    // True for exactly one visible item. A missing, hidden or duplicated item gives false, so a
    // negative check also passes when the item was never created.
    bool shown(const QString& name) const {
        const auto items = screen->findAll(name);
        return items.size() == 1 && items.first()->isVisible();
    }
    // The interface language switched the way the settings window switches it.
    void switchLanguage(const QString& lang) {
        // The setting alone is not enough here: applyAiSettings() makes the engine take it up, and
        // the texts are read only after the screen has settled.
        rig.engine->services().settings->setValue("defaultLanguage", lang);
        rig.engine->applyAiSettings();
        screen->settle();
    }
    QStringList grab(const QString& name) {
        return screen->grab(QStringLiteral("import"), name,
                            [this](const QString& lang) { switchLanguage(lang); });
    }
    // The step states of the shown blocks, in order.
    std::vector<int> stepStates(ImportSheet& sheet) const {
        // The tests read 0 as pending, 1 as under way and 2 as finished. The length matters too,
        // since a step that the options leave out has no block: five blocks with translation,
        // notes and answers, two without them.
        std::vector<int> states;
        for (const auto& row : sheet.progress()->steps()->rows()) {
            states.push_back(row.state);
        }
        return states;
    }

    // Declared before the screen so that it is destroyed after it.
    test::ImportScreenHome rig;
    std::unique_ptr<Screen> screen;
};

// Takes one sheet through two runs of the same file: the first is cancelled during recognition,
// the second goes to the end. The saved record is then checked on disk and in the reader.
TEST_F(ImportSheetDialog, AMeetingIsImportedCancelledRetriedAndSavedWithTwoSpeakersAndNotes) {
    ImportSheet* sheet = open(media().meeting);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(textOf("import-title"), "Weekly call.m4a");
    // Only the start of the duration is compared, as the exact length depends on the synthesized
    // speech.
    EXPECT_TRUE(textOf("import-subtitle").startsWith("Duration 0:"))
        << textOf("import-subtitle").toStdString();
    EXPECT_TRUE(shown("import-options"));
    EXPECT_FALSE(shown("import-progress"));
    EXPECT_TRUE(shown("import-speakers"));

    // The rig sets Spanish as the target, so picking English speech leaves something to translate,
    // and the note about equal languages must stay hidden.
    ASSERT_TRUE(pick("import-project", "Apollo"));
    ASSERT_TRUE(pick("import-language", "en-US"));
    ASSERT_TRUE(pick("import-translator", "apple"));
    ASSERT_TRUE(pick("import-engine", ImportPipeline::Notes::api("openai").text()));
    screen->settle();
    EXPECT_TRUE(shown("import-target"));
    EXPECT_FALSE(shown("import-same-language"));
    EXPECT_TRUE(screen->find("import-make-notes")->isEnabled());
    EXPECT_TRUE(screen->find("import-make-qa")->isEnabled());
    EXPECT_EQ(sheet->config().project, "Apollo");
    EXPECT_EQ(sheet->config().language, "en-US");
    EXPECT_EQ(sheet->config().translation, ImportPipeline::Translation::onDevice);
    // The sheet edits its own copy of the options; the importer's copy is expected to match it
    // only after Start is clicked.
    EXPECT_NE(importer().config(), sheet->config()) << "the options stay in the sheet until Start";
    grab("import-options");

    // Start, then cancel while PocketSphinx is still hearing the file.
    ASSERT_TRUE(screen->click("import-start"));
    EXPECT_EQ(importer().config(), sheet->config());
    // Any sign of hearing ends the wait: a line, a partial text or a change of stage. The last one
    // stops a run that failed early from using up the whole timeout, and the assertion below then
    // reports it.
    ASSERT_TRUE(waitUntil([&] {
        return !importer().lines().empty() || !importer().partial().isEmpty() ||
               importer().stage().kind != Kind::transcribing;
    }));
    ASSERT_EQ(importer().stage().kind, Kind::transcribing);
    screen->settle();
    EXPECT_FALSE(shown("import-options"));
    EXPECT_TRUE(shown("import-progress"));
    EXPECT_TRUE(shown("import-recognition-preview"));
    EXPECT_TRUE(shown("import-recognition-bar"));
    EXPECT_TRUE(shown("import-keeps-running"));
    EXPECT_EQ(stepStates(*sheet), (std::vector<int>{1, 0, 0, 0, 0}));
    // The detail gives the position and the total length, and the slash with "0:" after it is
    // where the total begins.
    EXPECT_TRUE(textOf("import-step-detail-transcribing").contains(" / 0:"));
    grab("import-recognizing");

    ASSERT_TRUE(screen->click("import-cancel-run"));
    ASSERT_TRUE(waitUntil([&] { return importer().stage().kind == Kind::cancelled; }));
    screen->settle();
    EXPECT_EQ(textOf("import-closing-text"), "cancelled, nothing saved");
    // Cancelling puts the first step back from 1 to 0 rather than leaving it under way.
    EXPECT_EQ(stepStates(*sheet), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_FALSE(shown("import-recognition-preview"));
    EXPECT_TRUE(shown("import-retry"));
    EXPECT_TRUE(shown("import-close"));
    EXPECT_EQ(rig.records(), 0);
    // The shared media do not count as leftovers because their folder was made outside this home's
    // TMPDIR.
    EXPECT_EQ(rig.leftovers(), QStringList()) << "no record and no stray file";
    grab("import-cancelled");

    // Retry: the same file and the options of the last run; the notes are held back so that
    // the page can be seen while they are written.
    ASSERT_TRUE(screen->click("import-retry"));
    // Retry leads back to the options, not straight into a run, so Start has to be clicked again.
    screen->settle();
    EXPECT_TRUE(shown("import-options"));
    EXPECT_EQ(sheet->config().language, "en-US");
    EXPECT_EQ(sheet->config().translation, ImportPipeline::Translation::onDevice);
    // Set before Start so that the notes request cannot get through first. The handler holds it
    // for 60 seconds at most, and the checks and pictures up to releaseNotes() have to fit into
    // that time.
    rig.holdNotes();
    ASSERT_TRUE(screen->click("import-start"));
    // Also ends when the run stops early, so that a failure shows its message at once instead of
    // after the full limit.
    ASSERT_TRUE(waitUntil([&] { return rig.notesWaiting() || !importer().stage().busy(); },
                          kRecognitionLimit));
    ASSERT_EQ(importer().stage().kind, Kind::notes)
        << importer().stage().message.text().toStdString();
    screen->settle();
    EXPECT_EQ(stepStates(*sheet), (std::vector<int>{2, 2, 1, 0, 0}));
    EXPECT_TRUE(textOf("import-step-detail-transcribing").endsWith(" lines, 2 speakers"))
        << textOf("import-step-detail-transcribing").toStdString();
    // Both places take the same number: with 6 lines to translate the text must be "6 / 6", as
    // translation is complete before the notes begin.
    EXPECT_EQ(textOf("import-step-detail-translating"),
              QString("%1 / %1").arg(importer().toTranslate()));
    grab("import-notes");
    rig.releaseNotes();

    ASSERT_TRUE(waitUntil([&] { return !importer().stage().busy(); }));
    ASSERT_EQ(importer().stage().kind, Kind::done)
        << importer().stage().message.text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return sheet->showsViewRecord(); }));
    screen->settle();
    EXPECT_EQ(stepStates(*sheet), (std::vector<int>{2, 2, 2, 2, 2}));
    // The import runs on the system clock, so how long it took is the machine's to say.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Done in \\d+:\\d\\d; you can close this$"))
                    .match(textOf("import-closing-text"))
                    .hasMatch())
        << textOf("import-closing-text").toStdString();
    // The loopback server extracts a single question from the meeting and answers it, hence one.
    EXPECT_EQ(textOf("import-step-detail-qa"), "1 answered");
    EXPECT_EQ(textOf("import-step-detail-saving"), "Apollo: " + *importer().savedName());
    EXPECT_TRUE(shown("import-done"));
    grab("import-done");

    ASSERT_TRUE(screen->click("import-view-record"));
    EXPECT_EQ(sheet->viewingProject(), "Apollo");
    EXPECT_EQ(sheet->viewingName(), *importer().savedName());
    // From here the record is read back from its file, so the checks cover what was saved and not
    // what the importer still has in memory.
    const auto files =
        RecordFiles::locate(rig.engine->knowledge().kbRoot(), "Apollo", sheet->viewingName());
    ASSERT_TRUE(files);
    QFile json(files->json);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const auto record = TranscriptRecord::fromJson(json.readAll());
    ASSERT_TRUE(record);
    QSet<QString> speakers;
    for (const auto& line : record->lines) {
        // Lines without a speaker are passed over; the rest must name exactly two.
        if (line.speaker) {
            speakers << *line.speaker;
        }
    }
    EXPECT_EQ(speakers.size(), 2);
    ASSERT_TRUE(record->notes);
    EXPECT_TRUE(record->notes->contains("The budget report for the third quarter is ready."));

    // The record the sheet names opens in the reader: its passages under both speakers, and
    // the outline of its notes.
    Screen reader(QStringLiteral("Pelnor.Reader"), QStringLiteral("RecordReaderView"),
                  QVariantMap{{"engine", QVariant::fromValue(rig.engine.get())},
                              {"project", sheet->viewingProject()},
                              {"name", sheet->viewingName()}},
                  QSize(1100, 720));
    ASSERT_TRUE(reader.ready());
    auto* opened = reader.root()->property("reader").value<RecordReaderModel*>();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->loaded());
    reader.settle();
    QSet<QString> shownSpeakers;
    for (std::size_t i = 0; i < record->lines.size(); ++i) {
        // Labels that exist but are hidden do not count. Comparing sets asks that each speaker of
        // the record appears on at least one visible label and that no other name does.
        for (QQuickItem* item : reader.findAll(QStringLiteral("speaker-%1").arg(i))) {
            if (item->isVisible()) {
                shownSpeakers << item->property("text").toString();
            }
        }
    }
    EXPECT_EQ(shownSpeakers, speakers);
    // The bullet in the server's notes becomes the first item of the first section, and its id
    // gives the name of the QML item. Both lists are checked first because front() on an empty one
    // is undefined.
    const auto& outline = opened->document()->outline;
    ASSERT_FALSE(outline.empty());
    ASSERT_FALSE(outline.front().items.empty());
    QQuickItem* point =
        reader.find(QStringLiteral("outline-item-%1").arg(outline.front().items.front().id));
    ASSERT_TRUE(point);
    EXPECT_TRUE(point->isVisible());
    EXPECT_EQ(Screen::accessibleName(point), "The budget report for the third quarter is ready.");

    ASSERT_TRUE(screen->click("import-done"));
    EXPECT_FALSE(screen->window()->isVisible());
    EXPECT_FALSE(importer().presented());
}

// A project removed while the sheet is open is named under the picker, and Start is off until
// another is chosen.
TEST_F(ImportSheetDialog, ARemovedProjectIsNamedUnderThePickerAndStartIsOff) {
    // createProject() returns something that tests true when it fails, so false here means that
    // the project was made.
    ASSERT_FALSE(rig.engine->knowledge().createProject("Borealis"));
    rig.engine->knowledge().refreshKnowledgeBase();
    ImportSheet* sheet = open(media().meeting);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pick("import-project", "Borealis"));
    screen->settle();
    EXPECT_FALSE(shown("import-project-note"));
    // The sheet keeps the removed name instead of moving to Apollo by itself, which is why the
    // note can quote it and Start stays off until the next pick.
    rig.engine->deleteProject("Borealis");
    screen->settle();
    EXPECT_TRUE(shown("import-project-note"));
    EXPECT_EQ(textOf("import-project-note"),
              "Project \"Borealis\" no longer exists; choose another project");
    EXPECT_FALSE(screen->find("import-start")->isEnabled());
    grab("import-project-gone");
    ASSERT_TRUE(pick("import-project", "Apollo"));
    screen->settle();
    EXPECT_FALSE(shown("import-project-note"));
    EXPECT_TRUE(screen->find("import-start")->isEnabled());
}

// Silence gets through decoding and fails only in recognition, so this covers an error that arises
// during a run, unlike the unreadable file, which never starts.
TEST_F(ImportSheetDialog, ARunThatHearsNothingFailsWithItsMessageAndEveryStepPending) {
    ImportSheet* sheet = open(media().tone);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pick("import-language", "en-US"));
    ASSERT_TRUE(pick("import-engine", "off"));
    screen->settle();
    // Turning the engine off disables the toggle without clearing it, so its value is there again
    // if an engine is chosen later.
    EXPECT_FALSE(screen->find("import-make-notes")->isEnabled());
    EXPECT_TRUE(sheet->makeNotes()) << "turning the engine off keeps the toggles' values";
    ASSERT_TRUE(screen->click("import-start"));
    ASSERT_TRUE(waitUntil([&] { return !importer().stage().busy(); }));
    ASSERT_EQ(importer().stage().kind, Kind::failed);
    screen->settle();
    EXPECT_EQ(textOf("import-closing-text"), "nothing was recognized (wrong language?)");
    // The message was made in English; each switch of the language words it again.
    for (const auto& [lang, shownText] :
         {std::pair{"zh", "没有识别出任何内容（是不是选错了语言？）"},
          std::pair{"de", "nichts erkannt (falsche Sprache?)"},
          std::pair{"en", "nothing was recognized (wrong language?)"}}) {
        switchLanguage(QString::fromUtf8(lang));
        EXPECT_EQ(textOf("import-closing-text"), QString::fromUtf8(shownText)) << lang;
    }
    // Only two blocks are shown, as this run has no translation, notes or answers, and a failure
    // sets them back to pending.
    EXPECT_EQ(stepStates(*sheet), (std::vector<int>{0, 0}));
    EXPECT_TRUE(shown("import-retry"));
    EXPECT_FALSE(shown("import-done"));
    grab("import-failed");
    ASSERT_TRUE(screen->click("import-close"));
    EXPECT_FALSE(importer().presented());
}

// The file is accepted by prepare() and turned down by the probe, so the sheet opens and shows the
// error in place of the duration.
TEST_F(ImportSheetDialog, AnUnreadableFileShowsItsErrorAndCannotStart) {
    ImportSheet* sheet = open(media().garbage);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(importer().sourceError());
    const QString english = textOf("import-subtitle");
    EXPECT_TRUE(english.startsWith(u"cannot decode the file: ")) << english.toStdString();
    // FFmpeg's reason stays as it is; the text around it follows the language.
    const QString reason = english.mid(english.indexOf(u": ") + 2);
    switchLanguage(QStringLiteral("zh"));
    EXPECT_EQ(textOf("import-subtitle"), QString::fromUtf8("无法解码这个文件：") + reason);
    switchLanguage(QStringLiteral("en"));
    EXPECT_EQ(textOf("import-subtitle"), english);
    // A click on a disabled item comes back as a failed result, and the stage must still be idle
    // afterwards.
    EXPECT_FALSE(screen->click("import-start")) << "Start is disabled";
    EXPECT_EQ(importer().stage().kind, Kind::idle);
    grab("import-unreadable");
    // Escape closes the sheet like Cancel.
    screen->key(Qt::Key_Escape);
    EXPECT_FALSE(screen->window()->isVisible());
    EXPECT_FALSE(importer().presented());
}

// Does not use open(), because here the presenter has to create the sheet itself once the importer
// is presented.
TEST_F(ImportSheetDialog, ThePresenterShowsANewSheetWhenAskedAndLetsTheFileGoAfter) {
    screen = std::make_unique<Screen>(
        QStringLiteral("Pelnor.Import"), QStringLiteral("ImportPresenter"),
        QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(rig.engine.get())}},
        QSize(200, 100));
    ASSERT_TRUE(screen->ready());
    // The loader stays in the scene throughout; its item is null until a sheet is asked for and
    // becomes null again when that sheet is gone.
    QQuickItem* loader = screen->find("import-presenter");
    EXPECT_FALSE(loader->property("item").value<QObject*>());

    ASSERT_TRUE(importer().prepare(media().garbage, false));
    importer().setPresented(true);
    ASSERT_TRUE(waitUntil([&] { return loader->property("item").value<QObject*>() != nullptr; }));
    auto* dialog = loader->property("item").value<QQuickWindow*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    auto* sheet = dialog->property("sheet").value<ImportSheet*>();
    ASSERT_TRUE(sheet);
    // Lets the probe finish first, so that closing is tested on an idle importer and not on one
    // still reading the file.
    ASSERT_TRUE(waitUntil([&] { return importer().stage().kind == Kind::idle; }));

    sheet->close();
    // Once the item is null, dialog and sheet point to objects that the loader has let go and must
    // not be used. The file is checked only now because it is released together with the sheet.
    ASSERT_TRUE(waitUntil([&] { return loader->property("item").value<QObject*>() == nullptr; }));
    EXPECT_FALSE(importer().file()) << "the presenter's sheet went, and the file with it";
}

} // namespace
} // namespace corvela

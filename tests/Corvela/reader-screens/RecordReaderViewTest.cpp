/*
 * Works the reader's view as a user does, with clicks, keys and menus, and checks what follows on
 * screen, in the view's model, on the clipboard and in the saved files. The base fixture supplies
 * the sample record and the engine; on top of them each test gets a new screen in English, whose
 * root hands out the model it shows. Items are found by object name, with a line, question or tab
 * number built into many of the names. Most clicks are checked at once, while work that ends
 * later, such as regenerating the notes, is waited for. Tests that change the files behind the
 * view must load the document again themselves.
 */
#include "reader/screens/RecordReaderModel.h"

#include "settings/Settings.h"

#include "MenuOpening.h"
#include "Screen.h"
#include "WaitUntil.h"
#include "WeeklyRecord.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace corvela {
namespace {

using test::Screen;

// The reader of the sample record on the whole controller, as the main window opens it.
class RecordReaderView : public test::WeeklyRecord {
protected:
    // The order matters: the base comes first because the engine is used here, and the language is
    // set before the view is built so that its first texts are already English.
    void SetUp() override {
        WeeklyRecord::SetUp();
        switchLanguage(QStringLiteral("en"));
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Reader"), QStringLiteral("RecordReaderView"),
            QVariantMap{
                {"engine", QVariant::fromValue(&engine)}, {"project", "Weekly"}, {"name", kName}},
            QSize(1100, 720));
        ASSERT_TRUE(screen->ready());
        // The view's own model, not the `model` of the base fixture. The cast gives null if the
        // property holds something else, hence the check before its first use.
        reader = screen->root()->property("reader").value<RecordReaderModel*>();
        ASSERT_TRUE(reader);
        ASSERT_TRUE(reader->loaded());
    }
    // The view was given a plain pointer to the engine, so it is taken down first, while the
    // engine still exists.
    void TearDown() override { screen.reset(); }

    // The value has to be in the settings before they are applied, as that is the step by which
    // the engine takes it up.
    void switchLanguage(const QString& lang) {
        engine.services().settings->setValue("defaultLanguage", lang);
        engine.applyAiSettings();
    }
    // The screen gets the language switch as a callback, since the language is set through this
    // fixture's engine.
    void grab(const QString& name) {
        screen->grab(QStringLiteral("reader"), name,
                     [this](const QString& lang) { switchLanguage(lang); });
    }
    // An item of that name must be in the tree, as the result of the search is not checked. An
    // item without a text property gives an empty string.
    QString text(const QString& name) const {
        return screen->find(name)->property("text").toString();
    }
    // Reads the names from the saved record, not from the page. A line without a speaker gives
    // "-", so that positions in the list stay equal to line numbers.
    QStringList speakers() const {
        QStringList names;
        for (const auto& l : saved().lines) {
            names.append(l.speaker.value_or(QStringLiteral("-")));
        }
        return names;
    }
    ::testing::AssertionResult menu(const char* entry) {
        // A failed click on the button is returned as it is, so the test reports that step and not
        // a missing menu entry.
        if (auto opened = screen->click(QStringLiteral("reader-edit")); !opened) {
            return opened;
        }
        return screen->click(QString::fromLatin1(entry));
    }

    // Owns the view; `reader` below is taken from its root and must not be used after the screen
    // is reset.
    std::unique_ptr<Screen> screen;
    RecordReaderModel* reader = nullptr;
};

TEST_F(RecordReaderView, TheTranscriptReadsAsPassagesWithTimesAndTranslations) {
    EXPECT_EQ(text("reader-title"), "Weekly plan");
    EXPECT_EQ(Screen::accessibleName(screen->find("transcript-time")), "2025-03-07 09:05 – 09:47");
    EXPECT_EQ(Screen::accessibleName(screen->find("transcript-location")), "Room 4");
    EXPECT_EQ(Screen::accessibleName(screen->find("transcript-project")), "Weekly");
    // Every line but the last starts a passage; the last goes on its speaker's passage.
    for (int i = 0; i < 5; ++i) {
        // Counting the matches also catches a heading that is there twice, which a search for one
        // item would not show.
        EXPECT_EQ(screen->findAll(QStringLiteral("speaker-%1").arg(i)).size(), 1) << i;
    }
    EXPECT_TRUE(screen->findAll(QStringLiteral("speaker-5")).isEmpty())
        << "the last line has no heading";
    EXPECT_EQ(text("speaker-3"), "Speech");
    EXPECT_EQ(Screen::accessibleName(screen->find("line-0")), "We ship the release on Friday.");
    // A hidden item is still in the tree, so the test asks both that it exists and that it is not
    // visible.
    EXPECT_TRUE(screen->find("outline-empty") && !screen->find("outline-empty")->isVisible());
    grab(QStringLiteral("reader-transcript"));

    // Emptied first, so that the text compared below can only come from this click.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(screen->click(QStringLiteral("transcript-copy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), reader->transcriptText());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"  → 我们周五发布。\n"));
    EXPECT_EQ(text("transcript-copy"), "Copied");
}

TEST_F(RecordReaderView, AnOutlineItemHighlightsItsLinesAndASourceOpensAsATab) {
    // The copied plan is listed by the knowledge base once it is saved through it.
    ASSERT_FALSE(engine.saveKbDocument(savedText("plan.md"), folder + "plan.md", true));
    // The listing can take some turns of the event loop, and until it is done the source does not
    // resolve to a document.
    ASSERT_TRUE(pelnor::test::waitUntil([this] {
        return reader->resolveSource({.index = 2, .project = "Weekly", .file = "plan.md"})
            .has_value();
    }));
    // The id comes from the base fixture's model, which read the same record as the view and so
    // numbers its items alike.
    ASSERT_TRUE(screen->click(screen->find(
        QStringLiteral("outline-item-%1").arg(model.document()->outline[0].items[1].id))));
    EXPECT_EQ(reader->highlightedList(), QList<int>{0});
    grab(QStringLiteral("reader-outline"));

    ASSERT_TRUE(screen->click(QStringLiteral("side-questions")));
    EXPECT_EQ(reader->side(), "questions");
    const int first = reader->document()->questions[0].id;
    ASSERT_TRUE(screen->click(QStringLiteral("question-expand-%1").arg(first)));
    // The button is named after what it does next, so "Hide answer" shows that the answer is open.
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("question-expand-%1").arg(first))),
              "Hide answer");
    grab(QStringLiteral("reader-questions"));

    // The name holds the question's id and then the number of the source.
    ASSERT_TRUE(screen->click(QStringLiteral("source-%1-1").arg(first)));
    // Opened documents count from 0, and -1 stands for the record itself, as closing the tab shows
    // below.
    EXPECT_EQ(reader->tab(), 0);
    ASSERT_TRUE(screen->find("document-page"));
    EXPECT_TRUE(screen->find("document-page")->isVisible());
    EXPECT_FALSE(screen->find("recordReader")->isVisible());
    grab(QStringLiteral("reader-document-tab"));
    ASSERT_TRUE(screen->click(QStringLiteral("reader-tab-0-close")));
    EXPECT_EQ(reader->tab(), -1);
    EXPECT_TRUE(screen->find("recordReader")->isVisible());
}

TEST_F(RecordReaderView, TheNotesAreWrittenAgainOnlyOnceConfirmedWithTheirProgressRow) {
    // Kept to show that cancelling leaves the notes in the file as they were.
    const QString before = savedText(kName);
    ASSERT_TRUE(screen->click(QStringLiteral("reader-regenerate")));
    ASSERT_TRUE(screen->click(QStringLiteral("reader-regenerate-confirm-cancel")));
    EXPECT_FALSE(reader->regenerating());
    EXPECT_EQ(savedText(kName), before) << "cancelled";

    // Fixes the model's answer, so that one known sentence can be looked for in the file and in
    // the outline.
    home.onDeviceModel->script(
        {std::string("## 要点 / Key points\n\n- Finance signs off the budget\n")});
    // Must come before the click that starts the work; otherwise it could end before the progress
    // row and the disabled button are checked.
    home.onDeviceModel->hold();
    ASSERT_TRUE(screen->click(QStringLiteral("reader-regenerate")));
    ASSERT_TRUE(screen->click(QStringLiteral("reader-regenerate-ok")));
    ASSERT_TRUE(pelnor::test::waitUntil([this] { return reader->regenerating(); }));
    EXPECT_TRUE(screen->find("reader-regenerate-row")->isVisible());
    EXPECT_FALSE(screen->find("reader-regenerate")->isEnabled()) << "one regeneration at a time";
    home.onDeviceModel->release(100);
    // Waits for the model to report the end, after which the row must be gone and the new notes
    // saved.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !reader->regenerating(); }, 60'000));
    EXPECT_FALSE(screen->find("reader-regenerate-row")->isVisible());
    EXPECT_TRUE(savedText(kName).contains(u"Finance signs off the budget"));
    ASSERT_FALSE(reader->document()->outline.empty());
    EXPECT_EQ(reader->document()->outline[0].items[0].text, "Finance signs off the budget")
        << "the outline is read again";
}

TEST_F(RecordReaderView, ALinesMenuCopiesItOrStartsPickingFromIt) {
    // Clicks at half the line's width and 8 pixels below its top, which stays near the top of the
    // line however tall its text and translation make it. The point is turned from the line's
    // coordinates into the window's, which the mouse event needs.
    const auto rightClick = [this](const char* name) {
        const QQuickItem* line = screen->find(QString::fromLatin1(name));
        QTest::mouseClick(screen->window(), Qt::RightButton, {},
                          line->mapToScene(QPointF(line->width() / 2, 8)).toPoint());
    };
    QGuiApplication::clipboard()->clear();
    rightClick("line-0");
    // As it shows, before its window lays it out again, the menu has its full height.
    QQuickItem* lineMenu = test::menuOf(screen->find("line-menu-edit"));
    ASSERT_TRUE(lineMenu && lineMenu->isVisible());
    // Taken before the screen settles; a menu that only grew to its size during layout would
    // differ from the height read afterwards.
    const qreal shownAt = lineMenu->height();
    screen->settle();
    EXPECT_EQ(shownAt, lineMenu->height()) << "the line menu opened at its full height";
    ASSERT_TRUE(screen->click(QStringLiteral("line-menu-copy")));
    // This copy has the text and its translation alone, without the speaker's name and the arrow
    // that the pick bar's copy adds.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "We ship the release on Friday.\n我们周五发布。");

    rightClick("line-2");
    ASSERT_TRUE(screen->click(QStringLiteral("line-menu-pick")));
    EXPECT_TRUE(reader->picking());
    ASSERT_TRUE(screen->click(QStringLiteral("pick-copy"))) << "the line is picked";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Ana: Good, then marketing can start.");
}

TEST_F(RecordReaderView, ThePassagesSpeakerIsRenamedFromItsHeading) {
    ASSERT_TRUE(screen->click(QStringLiteral("speaker-4")));
    QQuickItem* field = screen->find(QStringLiteral("record-speaker-field"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasActiveFocus());
    ASSERT_TRUE(screen->click(QStringLiteral("record-speaker-only-here")));
    // Typed text goes to the item with the focus, so the field is clicked again after the click on
    // the other control.
    ASSERT_TRUE(screen->click(field));
    screen->type(QStringLiteral("Bo"));
    // The last passage's prompt, taller with its note, has no room below its heading: it
    // opens above it, whole inside the window.
    screen->settle();
    QQuickItem* prompt = test::menuOf(field);
    ASSERT_TRUE(prompt);
    // The prompt's top and bottom are turned into window coordinates: the top may not be above 0,
    // nor the bottom below the window's height.
    EXPECT_GE(prompt->mapToScene(QPointF(0, 0)).y(), 0);
    EXPECT_LE(prompt->mapToScene(QPointF(0, prompt->height())).y(), screen->window()->height());
    grab(QStringLiteral("reader-speaker-prompt"));
    ASSERT_TRUE(screen->click(QStringLiteral("record-speaker-ok")));
    EXPECT_EQ(speakers(), (QStringList{"Ana", "S2", "Ana", "-", "Bo", "Bo"}));
    EXPECT_TRUE(screen->findAll(QStringLiteral("record-speaker-field")).isEmpty())
        << "the prompt closed";
    EXPECT_EQ(text("speaker-4"), "Bo") << "the page shows the record as saved";
}

TEST_F(RecordReaderView, InTheEditingModeAClickOnALineOpensItsEditor) {
    ASSERT_TRUE(menu("reader-edit-transcript"));
    EXPECT_TRUE(reader->editingTranscript());
    // The two buttons take turns: while the mode is on, the one that ends it is shown and the edit
    // menu's is hidden.
    EXPECT_TRUE(screen->find("reader-edit-done")->isVisible());
    EXPECT_FALSE(screen->find("reader-edit")->isVisible());
    ASSERT_TRUE(screen->click(QStringLiteral("line-3")));
    QQuickItem* field = screen->find(QStringLiteral("line-edit-text"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasActiveFocus());
    // The field exists for every line and is only hidden here, so its visibility is checked, not
    // its presence.
    EXPECT_FALSE(screen->find(QStringLiteral("line-edit-translation"))->isVisible())
        << "the line has no translation";
    // Moves the cursor behind the existing text, so that what is typed is added at the end
    // wherever the cursor was.
    screen->key(Qt::Key_End);
    screen->type(QStringLiteral(" Soon."));
    grab(QStringLiteral("reader-line-editor"));
    ASSERT_TRUE(screen->click(QStringLiteral("line-edit-save")));
    EXPECT_EQ(saved().lines[3].text, "Finance still has to approve the translation budget. Soon.");
    EXPECT_TRUE(savedText(kTranscript).contains(u"translation budget. Soon."));
    // Saving closes the line's editor but not the editing mode, which lasts until Done is clicked.
    EXPECT_TRUE(screen->findAll(QStringLiteral("line-edit-text")).isEmpty());
    ASSERT_TRUE(screen->click(QStringLiteral("reader-edit-done")));
    EXPECT_FALSE(reader->editingTranscript());
}

TEST_F(RecordReaderView, PickedLinesAreCopiedFromThePickBar) {
    ASSERT_TRUE(menu("reader-edit-pick"));
    EXPECT_TRUE(reader->picking());
    EXPECT_FALSE(screen->find("pick-copy")->isEnabled()) << "nothing is picked yet";
    // Picked in the order 2, then 0, to show below that the copy follows the order of the record
    // and not that of the clicks.
    ASSERT_TRUE(screen->click(QStringLiteral("pick-line-2")));
    ASSERT_TRUE(screen->click(QStringLiteral("pick-line-0")));
    // While picking, the normal lines give way to the ones that can be picked, and they come back
    // once it ends.
    EXPECT_FALSE(screen->find("line-1")->isVisible());
    EXPECT_EQ(Screen::accessibleName(screen->find("pick-line-0")),
              "We ship the release on Friday.");
    grab(QStringLiteral("reader-picking"));
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(screen->click(QStringLiteral("pick-copy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Ana: We ship the release on Friday.\n  → 我们周五发布。\n"
              "Ana: Good, then marketing can start.");
    // A copy also ends the picking, with no further click.
    EXPECT_FALSE(reader->picking());
    EXPECT_FALSE(screen->find("pick-bar")->isVisible());
    EXPECT_TRUE(screen->find("line-1")->isVisible());

    // Cancel, or Done in the toolbar, ends picking without a copy.
    ASSERT_TRUE(menu("reader-edit-pick"));
    ASSERT_TRUE(screen->click(QStringLiteral("pick-line-1")));
    ASSERT_TRUE(screen->click(QStringLiteral("pick-cancel")));
    EXPECT_FALSE(reader->picking());
    ASSERT_TRUE(menu("reader-edit-pick"));
    EXPECT_FALSE(screen->find("pick-copy")->isEnabled()) << "picking starts afresh";
    ASSERT_TRUE(screen->click(QStringLiteral("reader-pick-done")));
    EXPECT_FALSE(reader->picking());
    // Still the text of the first copy: neither way of leaving has touched the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Ana: We ship the release on Friday.\n  → 我们周五发布。\n"
              "Ana: Good, then marketing can start.");
}

TEST_F(RecordReaderView, ARecordWithoutARecordingOffersNeitherRetellingNorRecognizing) {
    ASSERT_TRUE(screen->click(QStringLiteral("reader-edit")));
    // The entries stay in the menu's tree and are only hidden, so the test asks for their
    // visibility.
    EXPECT_FALSE(screen->find("reader-edit-retell")->isVisible());
    EXPECT_FALSE(screen->find("reader-edit-recognize")->isVisible());
    // An entry that needs no recording must show, or the two checks above would also pass with a
    // menu that never opened.
    EXPECT_TRUE(screen->find("reader-edit-record")->isVisible());
    grab(QStringLiteral("reader-edit-menu"));
}

TEST_F(RecordReaderView, TheHeadersRowWrapsOnANarrowPage) {
    QQuickItem* time = screen->find("transcript-time");
    QQuickItem* copy = screen->find("transcript-copy");
    // Checked on the wide page first, so that the wrap seen later is known to come from the
    // narrower width.
    EXPECT_EQ(copy->y(), time->y()) << "one row on a wide page";
    screen->window()->resize(700, 720);
    // The root item is narrowed along with the window, and the screen settles before the positions
    // are read again.
    screen->root()->setWidth(700);
    screen->settle();
    EXPECT_GT(copy->y(), time->y()) << "the copy button goes to the next row";
}

TEST_F(RecordReaderView, AMisheardWordIsReplacedThroughTheRecordAndKeptInTheVocabulary) {
    ASSERT_TRUE(menu("reader-edit-replace"));
    ASSERT_TRUE(screen->click(QStringLiteral("replace-find")));
    screen->type(QStringLiteral("Friday"));
    ASSERT_TRUE(screen->click(QStringLiteral("replace-with")));
    screen->type(QStringLiteral("Thursday"));
    ASSERT_TRUE(screen->click(QStringLiteral("replace-remember")));
    grab(QStringLiteral("reader-replace"));
    ASSERT_TRUE(screen->click(QStringLiteral("replace-apply")));
    EXPECT_FALSE(reader->replacing());
    // One replacement has to reach both the spoken lines and the notes, which are saved in
    // different files.
    EXPECT_EQ(saved().lines[0].text, "We ship the release on Thursday.");
    EXPECT_TRUE(savedText(kName).contains(u"Ship the release on Thursday"));
    EXPECT_EQ(Screen::accessibleName(screen->find("line-0")), "We ship the release on Thursday.");
    // The vocabulary of this project must hold both words, the right one and the one that was
    // misheard for it.
    const QString vocabulary = engine.vocabularyFiles().vocabularyText(QStringLiteral("Weekly"));
    EXPECT_TRUE(vocabulary.contains(u"Thursday") && vocabulary.contains(u"Friday"))
        << vocabulary.toStdString();
}

TEST_F(RecordReaderView, ARecordWithoutNotesOrLinesSaysSo) {
    QFile md(folder + kName);
    ASSERT_TRUE(md.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A title alone gives the outline nothing to show.
    md.write("# Weekly plan\n");
    md.close();
    TranscriptRecord empty = saved();
    // Only the lines are removed; the rest of the record is written back as it was.
    empty.lines.clear();
    QFile json(folder + kJson);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    json.write(empty.toJson());
    json.close();
    // The files were changed behind the reader's back, so it must be told to read them again
    // before the page is checked.
    reader->loadDocument();
    screen->settle();
    EXPECT_TRUE(screen->find("outline-empty")->isVisible());
    EXPECT_TRUE(screen->find("transcript-empty")->isVisible());
    // The two copy buttons differ when there is nothing to copy: this one disappears, while the
    // panel's stays in place but is disabled.
    EXPECT_FALSE(screen->find("transcript-copy")->isVisible());
    EXPECT_FALSE(screen->find("panel-copy")->isEnabled());
    grab(QStringLiteral("reader-empty"));
}

} // namespace
} // namespace corvela

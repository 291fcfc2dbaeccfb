/*
 * Drives the knowledge pane's QML screen with real clicks, keys and drops, and compares what the
 * items show with the KnowledgePane view model behind them and with the engine's listing and
 * files. The fixture lays out two projects on disk and has them listed; a test then calls
 * loadPane() and reaches items by names built from a prefix and a project or file name. Menus and
 * dialogs are awaited with appears(), background work with waitUntil(), and settle() serves where
 * the change is already made. The last test needs no screen and checks the markup of search hits
 * directly.
 */
#include "knowledge/screens/KbHitsModel.h"
#include "knowledge/screens/KnowledgePane.h"

#include "KnowledgeHome.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "kb/KnowledgeBase.h"
#include "knowledge/KbFileRules.h"

#include <QAccessible>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

// Declared in the global namespace, where QString lives, so that GoogleTest finds it by
// argument-dependent lookup when a comparison of two QStrings fails.
void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using pelnor::test::waitUntil;
using test::Screen;

// A date and time stamp, then the title. The rename test depends on that split, and item names and
// hit names are built from the whole file name.
const QString kRecord = QStringLiteral("2026-12-20 0930 Weekly review.md");

// The knowledge pane on the whole controller: two projects, one with a record, a document
// and its vocabulary file, loaded through the kit.
class KnowledgeView : public test::KnowledgeHome {
protected:
    void SetUp() override {
        // The base comes first: it sets the interface to English, which the expected texts in the
        // tests rest on.
        KnowledgeHome::SetUp();
        project("Apollo");
        project("Borealis");
        write("Apollo", kRecord,
              "# Weekly review\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\n- The launch "
              "moves to Friday.\n");
        write("Apollo", "transcripts/2026-12-20 0930 Weekly review 转写.md",
              "# Weekly review · 转写 / Transcript\n\n**Ana** · 09:30:10  \nThe launch moves "
              "to Friday for sure.\n");
        write("Apollo", "notes.txt", "Fuel figures for the second stage.\n");
        // The project's vocabulary file: it is listed like the others, but the selection test
        // expects that it can't be picked.
        write("Apollo", "词表.md", "# 词表\n\nZeppelin\n");
        write("Borealis", "plan.md", "# Plan\n\nThe northern route.\n");
        // The files were written straight to disk, so the base has to read the folders before the
        // listing that the pane shows can name them.
        relist();
        engine.knowledge().setTargetProject("Apollo");
    }

    // Takes the view model from the "pane" property of the loaded root. The result is null when
    // the screen did not load, so callers assert on it before using the pane or the screen.
    KnowledgePane* loadPane() {
        QQuickItem* root = load(QStringLiteral("KnowledgeView"), {}, QSize(640, 640));
        return root ? root->property("pane").value<KnowledgePane*>() : nullptr;
    }
    // Reads the engine's published listing, not the disk, and keeps its order. A document in a
    // subfolder comes with its relative path, as in Handbook/intro.md; an unknown project gives an
    // empty list.
    QStringList fileNames(const QString& project) {
        QStringList names;
        for (const auto& file : engine.knowledge().kbFiles()) {
            if (QString::fromStdString(file.project) == project) {
                names << QString::fromStdString(file.name);
            }
        }
        return names;
    }
    // Whether the button that shows only its symbol leaves the symbol its size inside its
    // padding: a squeezed one draws a speck, or nothing.
    ::testing::AssertionResult symbolFits(const QString& name) const {
        QQuickItem* button = screen->find(name);
        if (!button) {
            return ::testing::AssertionFailure() << "no " << name.toStdString();
        }
        const qreal room = button->property("availableWidth").toReal();
        // icon is a grouped property, so the dotted name needs QQmlProperty; a plain property()
        // call would not resolve it.
        const qreal symbol = QQmlProperty::read(button, QStringLiteral("icon.width")).toReal();
        // A width that can't be read converts to 0 and fails here too, instead of passing because
        // any room is enough for nothing. A 16 px symbol with 12 px of room fails on the second
        // half.
        if (symbol <= 0 || room < symbol) {
            return ::testing::AssertionFailure() << name.toStdString() << " leaves " << room
                                                 << " px of a " << symbol << " px symbol";
        }
        return ::testing::AssertionSuccess();
    }
    // A real drop on the window at the item's centre: enter, move, drop.
    bool drop(QQuickItem* item, const QList<QUrl>& urls, const QString& text = {}) {
        // Lives on the stack for the whole gesture, which is enough because sendEvent delivers
        // each event before it returns. Addresses and text are set only when given, so a drag can
        // carry either one alone.
        QMimeData data;
        if (!urls.isEmpty()) {
            data.setUrls(urls);
        }
        if (!text.isEmpty()) {
            data.setText(text);
        }
        // The events are addressed to the window, so the item's centre is turned from its own
        // coordinates into those of the scene.
        const QPoint at =
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        // The enter and the move have to precede the drop, as in a real drag: they are how the
        // item under the pointer learns that a drag is over it.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(screen->window(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(screen->window(), &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(screen->window(), &dropped);
        screen->settle();
        // Tells whether the drop was taken, not whether it changed anything: a row dropped onto
        // its own project's chip also gives true and leaves the file where it is.
        return dropped.isAccepted();
    }
};

TEST_F(KnowledgeView, TheStripAndTheListShowTheProjectsAndTheCurrentProjectsFiles) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(shown("project-chip-Apollo"));
    EXPECT_TRUE(shown("project-chip-Borealis"));
    EXPECT_TRUE(screen->find("project-chip-Apollo")->property("current").toBool());
    EXPECT_FALSE(screen->find("project-chip-Borealis")->property("current").toBool());
    EXPECT_TRUE(shown("kb-file-" + kRecord));
    EXPECT_TRUE(shown("kb-file-notes.txt"));
    EXPECT_TRUE(shown("kb-file-词表.md"));
    // plan.md belongs to Borealis, and the list holds the files of the current project only.
    EXPECT_TRUE(screen->findAll("kb-file-plan.md").isEmpty());
    // The total spans both projects: the record, notes.txt and the vocabulary file in Apollo plus
    // plan.md in Borealis make 4. The transcript is not counted.
    EXPECT_TRUE(pane->totals().startsWith("4 files · "));
    EXPECT_EQ(screen->find("kb-live-text")->property("text").toString(), "This meeting (live)");
    EXPECT_TRUE(shown("kb-project-actions"));
    EXPECT_EQ(Screen::accessibleName(screen->find("kb-project-actions")),
              "Actions for project Apollo");
    const QString info = screen->find("kb-file-notes.txt")->property("info").toString();
    // "1 chunks" contains "1 chunk" as well, so the plural has to be ruled out separately.
    EXPECT_TRUE(info.contains("1 chunk") && !info.contains("1 chunks")) << info.toStdString();
    // A click on the row reads the file, and the row says so.
    QAccessibleInterface* row =
        QAccessible::queryAccessibleInterface(screen->find("kb-file-notes.txt"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(QAccessible::Description), "Click to read");
    for (const char* name :
         {"kb-file-edit-notes.txt", "kb-file-export-notes.txt", "kb-file-menu-notes.txt"}) {
        EXPECT_TRUE(symbolFits(name));
    }
    grab(QStringLiteral("knowledge-files"));

    // A chip does more than filter the view: the click changes the engine's target project, and
    // the list and the section title follow it.
    ASSERT_TRUE(screen->click("project-chip-Borealis"));
    screen->settle();
    EXPECT_EQ(engine.knowledge().targetProject(), "Borealis");
    EXPECT_TRUE(shown("kb-file-plan.md"));
    EXPECT_TRUE(screen->findAll("kb-file-notes.txt").isEmpty());
    EXPECT_EQ(screen->find("kb-file-section-title")->property("text").toString(), "Borealis");
}

TEST_F(KnowledgeView, ARowsExportMenuExportsTheRecordAsSaved) {
    ASSERT_TRUE(loadPane());
    ASSERT_TRUE(screen->click("kb-file-export-" + kRecord));
    // The menu opens with a transition, so its entry is waited for before it is clicked.
    ASSERT_TRUE(appears("export-copy-markdown"));
    ASSERT_TRUE(screen->click("export-copy-markdown"));
    screen->settle();
    // The title and the sentence from the notes are looked for one by one, which leaves the layout
    // of the exported text free to change without breaking the test.
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains("The launch moves to Friday")) << copied.toStdString();
    EXPECT_TRUE(copied.contains("Weekly review")) << copied.toStdString();
}

TEST_F(KnowledgeView, PickedFilesAreDeletedTogetherAndTheVocabularyFileIsNeverPicked) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(screen->click("kb-select"));
    screen->settle();
    // Selecting has begun but nothing is picked yet, so there is nothing to delete.
    EXPECT_FALSE(screen->find("kb-delete-picked")->isEnabled());
    EXPECT_FALSE(screen->find("kb-file-pick-词表.md")->isEnabled());
    // click() gives false for the disabled box, and that refusal is what is expected here.
    EXPECT_FALSE(screen->click("kb-file-pick-词表.md"));
    ASSERT_TRUE(screen->click("kb-select-all"));
    screen->settle();
    // Apollo lists three files, yet selecting all picks two: the vocabulary file stays out.
    EXPECT_EQ(pane->pickedFiles(), (QStringList{kRecord, "notes.txt"}));
    // The button turns to deselecting although one file is unpicked, because everything that can
    // be picked has been.
    EXPECT_EQ(screen->find("kb-select-all")->property("text").toString(), "Deselect all");
    // Picking, a click picks the row instead of reading it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(screen->find("kb-file-notes.txt"))
                  ->text(QAccessible::Description),
              QString());
    EXPECT_EQ(screen->find("kb-delete-picked")->property("text").toString(), "Delete 2");
    grab(QStringLiteral("knowledge-selection"));

    // Cancel keeps the selection; Delete moves both to Recently deleted.
    ASSERT_TRUE(screen->click("kb-delete-picked"));
    ASSERT_TRUE(appears("kb-delete-picked-cancel"));
    EXPECT_EQ(pane->deletePickedTitle(), "Delete 2 files?");
    ASSERT_TRUE(screen->click("kb-delete-picked-cancel"));
    screen->settle();
    // Cancelling closes the question only; both picks stay, so the second try below needs no new
    // selection.
    EXPECT_EQ(pane->pickedCount(), 2);
    ASSERT_TRUE(screen->click("kb-delete-picked"));
    ASSERT_TRUE(appears("kb-delete-picked-confirm"));
    ASSERT_TRUE(screen->click("kb-delete-picked-confirm"));
    screen->settle();
    EXPECT_FALSE(pane->selecting());
    // The listing and the disk are both checked, as an entry could vanish from the one while the
    // file stayed on the other.
    EXPECT_EQ(fileNames("Apollo"), QStringList{"词表.md"});
    EXPECT_FALSE(QFile::exists(engine.knowledge().kbRoot() + "/Apollo/notes.txt"));
    // Only the vocabulary file is left, and since it can't be picked, the button that starts a
    // selection goes as well.
    EXPECT_FALSE(shown("kb-select"));
}

TEST_F(KnowledgeView, SwitchingTheCurrentProjectEndsTheSelection) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(screen->click("kb-select"));
    screen->settle();
    ASSERT_TRUE(screen->click("kb-file-pick-notes.txt"));
    screen->settle();
    EXPECT_EQ(pane->pickedCount(), 1);
    // Switched on the engine and not by a chip, so the pane has to notice a change it did not make
    // itself.
    engine.knowledge().setTargetProject("Borealis");
    screen->settle();
    EXPECT_FALSE(pane->selecting());
    engine.knowledge().setTargetProject("Apollo");
    // Going back to Apollo must not revive the earlier pick: the selection was dropped, not set
    // aside for the project.
    EXPECT_EQ(pane->pickedCount(), 0);
}

// While a session runs, no project is deleted from the pane, as from the sidebar: the menu's
// entry is off, and a question asked before the session began is withdrawn unanswered.
TEST_F(KnowledgeView, NoProjectIsDeletedWhileASessionRuns) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    const QString apollo = engine.knowledge().kbRoot() + "/Apollo";
    ASSERT_TRUE(screen->click("kb-project-actions"));
    ASSERT_TRUE(appears("project-delete-Apollo"));
    ASSERT_TRUE(screen->click("project-delete-Apollo"));
    // The question is now open and unanswered, which is the state that the start of the session
    // has to undo.
    ASSERT_TRUE(appears("kb-delete-project-confirm"));

    startSession("Apollo");
    screen->settle();
    // The empty name means that no project is being asked about any more.
    EXPECT_EQ(pane->confirmDeleteProject(), "");
    EXPECT_FALSE(shown("kb-delete-project-confirm"));
    // Answers the withdrawn question after all, as a late click would. With no project named, it
    // must leave the folder alone.
    pane->commitDeleteProject();
    EXPECT_TRUE(QDir(apollo).exists());
    EXPECT_FALSE(pane->canDeleteProject());
    ASSERT_TRUE(screen->click("kb-project-actions"));
    ASSERT_TRUE(appears("project-rename-Apollo"));
    EXPECT_FALSE(screen->find("project-delete-Apollo")->isEnabled());
    // Closes the menu again, so that the checks after it do not run beneath an open popup.
    screen->key(Qt::Key_Escape);
    // Goes past the disabled menu entry straight to the view model, which has to refuse on its own
    // while the session runs.
    pane->beginDeleteProject("Apollo");
    EXPECT_EQ(pane->confirmDeleteProject(), "");

    // Once the session is over, the project can go again.
    engine.endSession(std::nullopt);
    screen->settle();
    EXPECT_TRUE(pane->canDeleteProject());
    pane->beginDeleteProject("Apollo");
    EXPECT_EQ(pane->confirmDeleteProject(), "Apollo");
    // There is no wait after this call: the folder is expected to be gone by the time it returns.
    pane->commitDeleteProject();
    EXPECT_FALSE(QDir(apollo).exists());
}

// As on the project page, no project is renamed from the pane while a session runs: the
// menu's entry is off, and a rename begun before the session began is withdrawn unanswered.
TEST_F(KnowledgeView, NoProjectIsRenamedWhileASessionRuns) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    const QString root = engine.knowledge().kbRoot();
    ASSERT_TRUE(screen->click("kb-project-actions"));
    ASSERT_TRUE(appears("project-rename-Apollo"));
    ASSERT_TRUE(screen->click("project-rename-Apollo"));
    ASSERT_TRUE(appears("kb-rename-project-confirm"));
    // The rename needs a real new name in place. With the field untouched, the commit further down
    // would prove little, since there would be nothing to change.
    pane->setRenameText("Cassini");

    startSession("Apollo");
    screen->settle();
    EXPECT_EQ(pane->renaming(), "");
    EXPECT_FALSE(shown("kb-rename-project-confirm"));
    // The rename was withdrawn when the session began, so this commit must neither move the Apollo
    // folder nor make one called Cassini.
    pane->commitRename();
    EXPECT_TRUE(QDir(root + "/Apollo").exists());
    EXPECT_FALSE(QDir(root + "/Cassini").exists());
    ASSERT_TRUE(screen->click("kb-project-actions"));
    ASSERT_TRUE(appears("project-rename-Apollo"));
    EXPECT_FALSE(screen->find("project-rename-Apollo")->isEnabled());
    screen->key(Qt::Key_Escape);
    // As with deleting, the refusal has to come from the view model too and not only from the menu
    // entry.
    pane->beginRename("Apollo");
    EXPECT_EQ(pane->renaming(), "");

    engine.endSession(std::nullopt);
    screen->settle();
    // The same call that was refused a moment ago now takes effect, which shows that the session
    // alone was what held it back.
    pane->beginRename("Apollo");
    EXPECT_EQ(pane->renaming(), "Apollo");
}

TEST_F(KnowledgeView, ANewProjectIsCreatedUnderItsTrimmedNameAndMadeCurrent) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(screen->click("kb-new-project"));
    ASSERT_TRUE(appears("kb-new-project-name"));
    // Two blanks around a tab trim to nothing, so this counts as no name and the create button
    // stays off.
    pane->setNewProjectName(QStringLiteral(" \t "));
    screen->settle();
    EXPECT_FALSE(screen->find("kb-new-project-create")->isEnabled());
    // No click comes first, so the dialog itself must have put the focus in the name field. The
    // blanks typed around the name have to be gone from the project that results.
    screen->type(" Cygnus ");
    EXPECT_TRUE(screen->find("kb-new-project-create")->isEnabled());
    ASSERT_TRUE(screen->click("kb-new-project-create"));
    screen->settle();
    EXPECT_FALSE(pane->showNewProject());
    // The new project becomes current without a further click, and as it holds no files yet, the
    // empty notice shows in place of a list.
    EXPECT_EQ(engine.knowledge().targetProject(), "Cygnus");
    EXPECT_TRUE(shown("project-chip-Cygnus"));
    EXPECT_TRUE(shown("kb-files-empty"));
}

TEST_F(KnowledgeView, TheEditorSavesTheFileAndKeywordSearchFindsTheNewWordsAtOnce) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(screen->click("kb-file-edit-notes.txt"));
    ASSERT_TRUE(appears("kb-file-editor-text"));
    EXPECT_EQ(screen->find("kb-file-editor-text")->property("text").toString(),
              "Fuel figures for the second stage.\n");
    ASSERT_TRUE(screen->click("kb-file-editor-text"));
    // Moves the cursor behind the last character. The file ends in a line break, so the sentence
    // typed next stands on a line of its own.
    screen->key(Qt::Key_End, Qt::ControlModifier);
    screen->type("Oxidizer tanks are ready.");
    screen->settle();
    EXPECT_EQ(screen->find("kb-file-editor-status")->property("text").toString(),
              "Unsaved changes");
    grab(QStringLiteral("knowledge-editor"));

    // Cancel asks first; Keep editing keeps the text.
    ASSERT_TRUE(screen->click("kb-file-editor-cancel"));
    ASSERT_TRUE(appears("kb-file-editor-keep-editing"));
    ASSERT_TRUE(screen->click("kb-file-editor-keep-editing"));
    screen->settle();
    EXPECT_TRUE(
        screen->find("kb-file-editor-text")->property("text").toString().contains("Oxidizer"));
    // The shortcut saves and closes the editor in one go, which is why the editing name is empty
    // afterwards.
    screen->key(Qt::Key_S, Qt::ControlModifier);
    screen->settle();
    EXPECT_EQ(pane->editingName(), "");
    // The exact text is compared: the save adds no line break after the last sentence.
    EXPECT_EQ(read("Apollo", "notes.txt"),
              "Fuel figures for the second stage.\nOxidizer tanks are ready.");
    bool found = false;
    // There is no relist() before the search, so the save itself must have brought the keyword
    // index up to date. Up to 5 hits come back, and it is enough that one of them is in notes.txt.
    for (const auto& hit : engine.knowledge().kb()->search("oxidizer", 5)) {
        found = found || hit.file == "notes.txt";
    }
    EXPECT_TRUE(found);
}

TEST_F(KnowledgeView, ARecordsEditorOffersTheRecordsActionsBesideTheFileManager) {
    // Bears the record's stamp and title under transcripts, and makes the entry for recognizing
    // again available. The bytes are not audio, which does no harm here because the test only
    // looks at the button and never presses it.
    write("Apollo", "transcripts/2026-12-20 0930 Weekly review 录音.m4a", "kept audio");
    ASSERT_TRUE(loadPane());
    ASSERT_TRUE(screen->click("kb-file-edit-" + kRecord));
    ASSERT_TRUE(appears("kb-file-editor-text"));
    for (const char* name :
         {"kb-file-editor-regenerate", "record-recognize-again", "kb-file-editor-after-meeting",
          "kb-file-editor-export", "kb-file-editor-reveal"}) {
        EXPECT_TRUE(shown(name)) << name;
        EXPECT_TRUE(symbolFits(name));
    }
    EXPECT_EQ(Screen::accessibleName(screen->find("record-recognize-again")),
              "Recognize again from the recording");
    // No notes are being regenerated, so the progress line stays hidden.
    EXPECT_FALSE(shown("kb-file-editor-regenerating"));
    grab(QStringLiteral("knowledge-editor-record"));

    // The after-the-meeting menu works on the text in the editor.
    ASSERT_TRUE(screen->click("kb-file-editor-after-meeting"));
    ASSERT_TRUE(appears("kb-file-editor-mail"));
    ASSERT_TRUE(screen->click("kb-file-editor-mail"));
    screen->settle();

    // A document offers neither the notes nor the recording.
    ASSERT_TRUE(screen->click("kb-file-editor-cancel"));
    screen->settle();
    ASSERT_TRUE(screen->click("kb-file-edit-notes.txt"));
    ASSERT_TRUE(appears("kb-file-editor-text"));
    EXPECT_FALSE(shown("kb-file-editor-regenerate"));
    EXPECT_FALSE(shown("record-recognize-again"));
    EXPECT_TRUE(shown("kb-file-editor-export"));
}

// A row's menu button shows its tip while hovered; the press that opens the menu puts the tip
// away, which comes back once the pointer has left and returned.
TEST_F(KnowledgeView, ARowMenusTipGoesWhileItsMenuOpens) {
    // Tips depend on hovering, so hover effects are turned on for this test.
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    // Turns them off again on every way out, including a failed ASSERT, which leaves the test body
    // early.
    const auto restore =
        qScopeGuard([] { QGuiApplication::styleHints()->setUseHoverEffects(false); });
    ASSERT_TRUE(loadPane());
    const QString tip = QStringLiteral("Rename, move to another project, delete");
    const auto tipShown = [&] { return screen->showsText(tip); };
    QQuickItem* more = screen->find("kb-file-menu-notes.txt");
    ASSERT_TRUE(more);
    // Worked out once and used for both moves and the press, so that the pointer comes back to the
    // very same spot.
    const QPoint over = more->mapToScene(more->boundingRect().center()).toPoint();
    QTest::mouseMove(screen->window(), over);
    ASSERT_TRUE(waitUntil(tipShown));

    // Straight at the button: the kit's click would take the shown tip's overlay for a cover.
    QTest::mouseClick(screen->window(), Qt::LeftButton, Qt::NoModifier, over);
    ASSERT_TRUE(appears("kb-file-rename-notes.txt"));
    EXPECT_TRUE(waitUntil([&] { return !tipShown(); })) << "the tip stands beside the menu";

    QTest::keyClick(screen->window(), Qt::Key_Escape);
    screen->settle();
    // The near corner of the window is away from the button, so the pointer has really left it.
    // Without this the last move would change nothing, and no new hover would begin.
    QTest::mouseMove(screen->window(), QPoint(2, 2));
    screen->settle();
    QTest::mouseMove(screen->window(), over);
    EXPECT_TRUE(waitUntil(tipShown)) << "the tip did not come back";
}

TEST_F(KnowledgeView, AStampedRecordIsOfferedForRenamingByItsTitle) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(screen->click("kb-file-menu-" + kRecord));
    ASSERT_TRUE(appears("kb-file-rename-" + kRecord));
    ASSERT_TRUE(screen->click("kb-file-rename-" + kRecord));
    ASSERT_TRUE(appears("kb-rename-file-confirm"));
    // The field offers the title alone: from "2026-12-20 0930 Weekly review.md" both the stamp and
    // the ending are left off.
    EXPECT_EQ(screen->find("kb-rename-file-title")->property("text").toString(), "Weekly review");
    pane->setRenameFileText("Launch review");
    ASSERT_TRUE(screen->click("kb-rename-file-confirm"));
    screen->settle();
    // Only the title was typed, so the rename has to put the old stamp in front of it and the
    // ending behind it.
    EXPECT_TRUE(fileNames("Apollo").contains("2026-12-20 0930 Launch review.md"));
}

TEST_F(KnowledgeView, TheRowMenuMovesAFileAndLeavesTheMoveOutWithoutAnotherProject) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    // The shown menu entries with this text (the submenu's own entry has no name of its own).
    const auto entries = [&](const QString& text) {
        QList<QQuickItem*> found;
        // A std::function, because the walk calls itself for the children and a lambda held by
        // auto could not name itself.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            // Going by class name avoids Qt's private headers. Visibility counts because a closed
            // menu may keep its entries, and those must not be found.
            if (item->isVisible() && item->inherits("QQuickMenuItem") &&
                item->property("text").toString() == text) {
                found << item;
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        // Starts at the window's content item and not at the loaded root, since popups hang in the
        // window's overlay outside that root.
        walk(screen->window()->contentItem());
        return found;
    };

    ASSERT_TRUE(screen->click("kb-file-menu-notes.txt"));
    ASSERT_TRUE(appears("kb-file-rename-notes.txt"));
    const QList<QQuickItem*> move = entries("Move to project");
    ASSERT_EQ(move.size(), 1);
    ASSERT_TRUE(screen->click(move.front()));
    ASSERT_TRUE(appears("kb-file-move-notes.txt-Borealis"));
    // The project that already holds the file is not offered as a place to move it to.
    EXPECT_TRUE(screen->findAll("kb-file-move-notes.txt-Apollo").isEmpty());
    ASSERT_TRUE(screen->click("kb-file-move-notes.txt-Borealis"));
    // The move is waited for at its destination first; only then does the file's absence from
    // Apollo mean that it was moved.
    ASSERT_TRUE(waitUntil([&] { return fileNames("Borealis").contains("notes.txt"); }));
    EXPECT_FALSE(fileNames("Apollo").contains("notes.txt"));
    screen->settle();

    // One project left: the menu has no move entry at all.
    for (const QString other : {"Borealis", "默认"}) {
        engine.deleteProject(other);
    }
    // The premise of what follows: with Borealis and 默认 deleted, Apollo alone is left and a file
    // has nowhere to go.
    ASSERT_EQ(engine.knowledge().kbProjects().size(), 1u);
    screen->settle();
    ASSERT_TRUE(screen->click("kb-file-menu-" + kRecord));
    ASSERT_TRUE(appears("kb-file-rename-" + kRecord));
    EXPECT_TRUE(shown("kb-file-delete-" + kRecord));
    // Looked up after the rename and delete entries are there, so an empty result means that the
    // move was left out and not that the menu is still opening.
    EXPECT_TRUE(entries("Move to project").isEmpty());
    screen->key(Qt::Key_Escape);
    screen->settle();
}

TEST_F(KnowledgeView, FilesAndFoldersDroppedOnThePaneOrAChipGoIntoThatProject) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    // The dropped files come from a folder of their own, outside the knowledge base, as they would
    // from a user's disk.
    pelnor::test::TempDir outside;
    const QString base = QString::fromStdString(outside.path().string());
    const auto put = [&](const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(base + u'/' + relative).path());
        QFile file(base + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("brief.md", "# Brief\n\nThe payload is a weather satellite.\n");
    put("Handbook/intro.md", "# Intro\n\nCountdown procedures.\n");
    put("Handbook/part/steps.txt", "Step one: check the valves.\n");

    // A drop without a file is refused.
    EXPECT_FALSE(drop(screen->find("kb-file-list"), {}, "just words"));
    // Files on the pane go into the current project.
    EXPECT_TRUE(drop(screen->find("kb-file-list"), {QUrl::fromLocalFile(base + "/brief.md")}));
    // Checked without a wait: a single file is in the listing once the drop has been handled,
    // unlike the folder further down.
    EXPECT_TRUE(fileNames("Apollo").contains("brief.md"));
    EXPECT_EQ(pane->kbStatus().text(), "added 1");
    // Made in English, the status line follows each switch of the interface language.
    for (const auto& [lang, shown] :
         {std::pair{"zh", "已添加 1 个文件到「Apollo」"}, std::pair{"en", "added 1"},
          std::pair{"zh", "已添加 1 个文件到「Apollo」"}}) {
        // The order zh, en, zh tells two mistakes apart: a status kept as finished text fails at
        // the first pair, and one translated a single time fails at the second.
        switchLanguage(QString::fromUtf8(lang));
        screen->settle();
        EXPECT_EQ(screen->find("kb-status")->property("text").toString(), QString::fromUtf8(shown))
            << lang;
    }
    // The loop ends in Chinese, so English is put back for the rest of the test.
    switchLanguage(QStringLiteral("en"));
    // A folder on a chip is linked into that project and its documents copied in.
    EXPECT_TRUE(
        drop(screen->find("project-chip-Borealis"), {QUrl::fromLocalFile(base + "/Handbook")}));
    // The folder is copied in after the drop has returned. Both documents are waited for, so it
    // does not matter which one arrives first.
    ASSERT_TRUE(waitUntil([&] {
        return fileNames("Borealis").contains("Handbook/part/steps.txt") &&
               fileNames("Borealis").contains("Handbook/intro.md");
    }));
    // A dragged row onto another project's chip moves the file there; onto its own, nothing.
    EXPECT_TRUE(drop(screen->find("project-chip-Apollo"), {},
                     KbFileRules::dragText("Apollo", "notes.txt")));
    EXPECT_TRUE(fileNames("Apollo").contains("notes.txt"));
    EXPECT_TRUE(drop(screen->find("project-chip-Borealis"), {},
                     KbFileRules::dragText("Apollo", "notes.txt")));
    // Three views of the same move: gone from the one project's listing, present in the other's,
    // and really on disk in the new folder.
    EXPECT_FALSE(fileNames("Apollo").contains("notes.txt"));
    EXPECT_TRUE(fileNames("Borealis").contains("notes.txt"));
    EXPECT_TRUE(QFile::exists(engine.knowledge().kbRoot() + "/Borealis/notes.txt"));
}

TEST_F(KnowledgeView, AnEmptyKnowledgeBaseShowsTheDropPlaceholderThatLightsUpUnderADrag) {
    // fileNames() returns a list of its own, so the engine's listing can shrink while the loop
    // runs over the names.
    for (const QString& name : fileNames("Apollo")) {
        engine.removeFiles("Apollo", {name});
    }
    engine.removeFiles("Borealis", {"plan.md"});
    // The placeholder is for a base without any files, so both projects have to be empty before
    // the screen loads.
    ASSERT_TRUE(engine.knowledge().kbFiles().empty());
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(shown("kb-drop-placeholder"));
    EXPECT_FALSE(shown("kb-file-list"));
    EXPECT_FALSE(shown("kb-totals"));
    EXPECT_EQ(screen->find("kb-drop-target")->property("text").toString(), "Goes into \"Apollo\"");
    QMimeData data;
    // The file need not exist: the drag is never dropped, and an address is enough to light the
    // placeholder.
    data.setUrls({QUrl::fromLocalFile("/tmp/x.md")});
    QQuickItem* placeholder = screen->find("kb-drop-placeholder");
    const auto borderColor = [&] {
        // border is itself an object, so the colour is read in two steps, first the object and
        // then its property.
        return placeholder->property("border").value<QObject*>()->property("color").value<QColor>();
    };
    // The colour at rest is taken before the drag begins, so the test compares two states and
    // needs no fixed colour value.
    const QColor resting = borderColor();
    const QPoint at = placeholder->mapToScene(QPointF(40, 40)).toPoint();
    // The events are sent one by one here, as the drop() helper would run the gesture to its end
    // and leave no moment to look at the lit placeholder.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(screen->window(), &enter);
    screen->settle();
    EXPECT_TRUE(pane->dropActive());
    EXPECT_NE(borderColor(), resting);
    grab(QStringLiteral("knowledge-empty-drag"));
    // Leaving without a drop has to put back both the flag and the colour.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(screen->window(), &leave);
    screen->settle();
    EXPECT_FALSE(pane->dropActive());
    EXPECT_EQ(borderColor(), resting);
}

TEST_F(KnowledgeView, TheSearchReplacesTheListWhileAQueryIsTypedAndOpensItsHits) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    // A query of blanks searches nothing and keeps the list.
    typeInto("kb-search", "   ");
    EXPECT_FALSE(shown("kb-search-filters"));
    EXPECT_FALSE(shown("kb-search-clear"));
    EXPECT_TRUE(shown("kb-file-list"));
    screen->retype("launch");
    screen->settle();
    EXPECT_TRUE(shown("kb-search-filters"));
    EXPECT_FALSE(shown("kb-file-list"));
    // "launch" occurs once in the record and once in its transcript, which makes 2; upper and
    // lower case play no part.
    ASSERT_TRUE(waitUntil([&] { return pane->hits()->count() == 2; }));
    screen->settle();
    EXPECT_EQ(screen->find("kb-hit-count")->property("text").toString(), "2 hits");
    // One hit is counted in the singular.
    screen->retype("for sure");
    // These words stand in the transcript only.
    ASSERT_TRUE(waitUntil([&] { return pane->hits()->count() == 1; }));
    screen->settle();
    EXPECT_EQ(screen->find("kb-hit-count")->property("text").toString(), "1 hit");
    screen->retype("launch");
    ASSERT_TRUE(waitUntil([&] { return pane->hits()->count() == 2; }));
    screen->settle();
    const QString transcriptHit = "kb-hit-Apollo/" + kRecord + "/t/3";
    const QString recordHit = "kb-hit-Apollo/" + kRecord + "/r/6";
    ASSERT_TRUE(shown(transcriptHit));
    ASSERT_TRUE(shown(recordHit));
    EXPECT_EQ(screen->find(recordHit)->property("title").toString(),
              "2026-12-20 0930 Weekly review");
    EXPECT_EQ(screen->find(transcriptHit)->property("speaker").toString(), "Ana");
    EXPECT_EQ(screen->find(transcriptHit)->property("kind").toString(), "transcript");
    grab(QStringLiteral("knowledge-search"));

    // A transcript line opens the record in the records window, a record's line the editor.
    ASSERT_TRUE(screen->click(transcriptHit));
    ASSERT_TRUE(engine.recordsRequest());
    // The request names the record, although the line that was clicked stands in the transcript
    // file.
    EXPECT_EQ(QString::fromStdString(engine.recordsRequest()->file->name), kRecord);
    ASSERT_TRUE(screen->click(recordHit));
    ASSERT_TRUE(appears("kb-file-editor-cancel"));
    EXPECT_EQ(pane->editingName(), kRecord);
    ASSERT_TRUE(screen->click("kb-file-editor-cancel"));
    screen->settle();

    // Nothing found says so; clearing brings the strip and the list back.
    pane->setQuery("zebra");
    // An empty list alone could also belong to a search that has not finished, so the end of the
    // search is asked for as well.
    ASSERT_TRUE(waitUntil([&] { return pane->hits()->count() == 0 && !pane->searching(); }));
    screen->settle();
    EXPECT_TRUE(shown("kb-nothing-found"));
    EXPECT_EQ(screen->find("kb-nothing-found-text")->property("text").toString(),
              "Nothing found for \"zebra\"");
    ASSERT_TRUE(screen->click("kb-search-clear"));
    screen->settle();
    EXPECT_TRUE(shown("kb-file-list"));
    EXPECT_FALSE(shown("kb-search-filters"));
}

TEST_F(KnowledgeView, AProjectDigestIsWrittenOneAtATimeAndOpensInTheEditor) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(engine.aiAvailable());
    // Borealis holds no meeting record.
    EXPECT_EQ(pane->recordProjects(), QStringList{"Apollo"});
    // With no record there is nothing to sum up, so the digest is not offered for this project.
    EXPECT_FALSE(pane->canDigest("Borealis"));
    // Script and hold are both set before the click. The answer is then ready but kept back, which
    // freezes the digest midway so that its progress line can be looked at.
    home.onDeviceModel->script({std::string("The launch moved to Friday; budget is settled.")});
    home.onDeviceModel->hold();

    ASSERT_TRUE(screen->click("kb-project-actions"));
    ASSERT_TRUE(appears("project-digest-Apollo"));
    ASSERT_TRUE(screen->click("project-digest-Apollo"));
    screen->settle();
    EXPECT_EQ(pane->digesting(), "Apollo");
    EXPECT_TRUE(shown("kb-digest-line"));
    EXPECT_EQ(screen->find("kb-digest-line")->property("text").toString(),
              "Writing the digest for \"Apollo\"…");
    EXPECT_FALSE(pane->canDigest("Apollo")) << "one digest at a time";
    grab(QStringLiteral("knowledge-digesting"));

    // Lets the one held answer through, and the digest can finish.
    home.onDeviceModel->release(1);
    ASSERT_TRUE(waitUntil([&] { return pane->digesting().isEmpty(); }));
    EXPECT_FALSE(shown("kb-digest-line"));
    // The finished digest opens in the editor by itself; nothing was clicked for it.
    EXPECT_EQ(pane->editingName(), QString::fromUtf8("项目摘要.md"));
    EXPECT_TRUE(read("Apollo", QString::fromUtf8("项目摘要.md"))
                    .contains("The launch moved to Friday; budget is settled."));
    ASSERT_TRUE(appears("kb-file-editor-text"));
    EXPECT_TRUE(screen->find("kb-file-editor-text")
                    ->property("text")
                    .toString()
                    .contains("budget is settled"));
}

TEST_F(KnowledgeView, AFailedDigestShowsItsDialogUntilOk) {
    // The stamped name and the project line make this a record, but it has no notes section. The
    // digest can therefore be started and fails only once it looks for something to sum up.
    write("Borealis", "2026-12-21 0930 Empty.md", "# Empty\n\n- 项目 / Project: Borealis\n");
    // The fixture's own relist() came before this file, so the listing has to be refreshed for
    // canDigest to see a record in Borealis.
    relist();
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->canDigest("Borealis"));
    pane->startDigest("Borealis");
    ASSERT_TRUE(waitUntil([&] { return pane->digesting().isEmpty(); }));
    EXPECT_EQ(pane->digestError().text(), "The records have no notes yet");
    // A failed digest leaves no file to open, so the editor stays closed.
    EXPECT_EQ(pane->editingName(), "");
    ASSERT_TRUE(appears("kb-digest-failure-text"));
    // Made while the interface was English, the message follows each switch of the language.
    for (const auto& [lang, shown] :
         {std::pair{"en", "The records have no notes yet"}, std::pair{"zh", "记录里还没有笔记内容"},
          std::pair{"ja", "記録にはまだノートがありません"},
          std::pair{"en", "The records have no notes yet"}}) {
        // The failure dialog stays open throughout, so its text has to be made anew from the
        // message at each switch, and the last pair must return to the first wording.
        switchLanguage(QString::fromUtf8(lang));
        screen->settle();
        EXPECT_EQ(screen->find("kb-digest-failure-text")->property("text").toString(),
                  QString::fromUtf8(shown))
            << lang;
    }
    grab(QStringLiteral("knowledge-digest-failed"));
    ASSERT_TRUE(screen->click("kb-digest-failure-ok"));
    // OK is expected to clear the error in the view model too, not merely to hide the dialog.
    ASSERT_TRUE(waitUntil([&] { return pane->digestError().isEmpty(); }));
}

TEST_F(KnowledgeView, TheWholeProjectIsPackedWithItsTranscriptsAndSavedWhereTheUserChose) {
    KnowledgePane* pane = loadPane();
    ASSERT_TRUE(pane);
    // The spy has to be in place before the export, because the request is made during that call
    // and would otherwise be missed.
    QSignalSpy asked(pane, &KnowledgePane::zipSaveRequested);
    pane->exportProjectZip("Apollo");
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(pane->zipName(), "Apollo.zip");

    pelnor::test::TempDir chosen;
    const QString target = QString::fromStdString(chosen.path().string()) + "/Apollo.zip";
    // Stands in for the user's answer in the save dialog. The archive is read straight afterwards,
    // so it must be completely written when this returns.
    pane->saveZipTo(QUrl::fromLocalFile(target));
    QFile zip(target);
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    const QByteArray bytes = zip.readAll();
    // The two letters with which a zip archive begins.
    EXPECT_TRUE(bytes.startsWith("PK"));
    // The archive's directory names every file under the project's folder.
    for (const char* name : {"Apollo/notes.txt", "Apollo/2026-12-20 0930 Weekly review.md",
                             "Apollo/transcripts/2026-12-20 0930 Weekly review 转写.md"}) {
        // Zip stores file names uncompressed, so they can be looked for in the raw bytes without
        // unpacking anything.
        EXPECT_TRUE(bytes.contains(QByteArray(name))) << name;
    }

    // A name that is not one folder of the knowledge base is only logged.
    pane->exportProjectZip("../Apollo");
    // The count is still the 1 from the first export: the refused name must not make the pane ask
    // where to save.
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(home.logLines("[export] project zip failed: ").size(), 1);
}

TEST(KbHitsMarking, TheQueryIsSetOffAndEverythingElseEscaped) {
    // Matching ignores case but keeps the text's own spelling, so "Launch" and "launch" are both
    // set off as written. The angle brackets and the ampersand from the source text come out
    // escaped, which leaves the added highlighting as the only live markup.
    EXPECT_EQ(KbHitsModel::marked("a <b> Launch & launch", "launch"),
              "a &lt;b&gt; <b><span style=\"background-color: rgba(255, 214, 0, 0.35)\">Launch"
              "</span></b> &amp; <b><span style=\"background-color: rgba(255, 214, 0, 0.35)\">"
              "launch</span></b>");
}

} // namespace
} // namespace corvela

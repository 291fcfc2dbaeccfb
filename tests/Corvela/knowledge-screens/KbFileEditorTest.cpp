/*
 * Tests the file editor's model against real files: saving, cancelling, quitting, files changed or
 * renamed while open, and records whose recording is recognized again. The plain fixture opens
 * notes.md in project Apollo; the derived one adds a record with companion files and switches the
 * same editor to it. Tests type through setRecordText, change the file behind the editor's back
 * with write or through the engine, and then compare text, footer, flags and disk. After a new
 * file name is set, load has to follow before the text is read.
 */
#include "knowledge/screens/KbFileEditor.h"
#include "binding/UnsavedWork.h"
#include "knowledge/screens/KbFileRecordSource.h"

#include "KnowledgeHome.h"
#include "WaitUntil.h"
#include "import/ImportPipeline.h"
#include "kb/KnowledgeBase.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

// The file editor's view model on the whole controller: what it reads, what reaches the disk
// and the knowledge base, and when it asks before dropping text.
class KbFileEditorTest : public test::KnowledgeHome {
protected:
    void SetUp() override {
        KnowledgeHome::SetUp();
        project("Apollo");
        write("Apollo", "notes.md", "# Notes\n\nThe rocket is blue.\n");
        relist();
        engine.knowledge().setTargetProject("Apollo");
        editor.setEngine(&engine);
        editor.setFileProject("Apollo");
        editor.setFileName("notes.md");
        // Load comes last, since it reads the file that the engine, project and name point to
        // together.
        editor.load();
    }

    // Looks at no more than five hits and compares only their file names. False can therefore mean
    // no hit at all or hits in other files alone.
    bool kbFinds(const std::string& word) {
        for (const auto& hit : engine.knowledge().kb()->search(word, 5)) {
            if (hit.file == "notes.md") {
                return true;
            }
        }
        return false;
    }

    // As a member of the derived class it is destroyed before the base's engine, whose address it
    // holds.
    KbFileEditor editor;
};

TEST_F(KbFileEditorTest, SavingWritesTheTextAndTheKnowledgeBaseFindsItsNewWords) {
    QSignalSpy closed(&editor, &KbFileEditor::closed);
    EXPECT_EQ(editor.recordText(), "# Notes\n\nThe rocket is blue.\n");
    EXPECT_FALSE(editor.unsaved());
    EXPECT_FALSE(editor.canSave());
    EXPECT_EQ(editor.footerKind(), "hint");
    EXPECT_EQ(editor.subtitle(), "Project \"Apollo\" · 1 chunk");

    editor.setRecordText("# Notes\n\nThe rocket is tangerine.\n");
    EXPECT_TRUE(editor.canSave());
    EXPECT_EQ(editor.footerText(), "Unsaved changes");
    editor.save();
    // A successful save also closes the editor, and does so before save returns.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(read("Apollo", "notes.md"), "# Notes\n\nThe rocket is tangerine.\n");
    EXPECT_FALSE(editor.unsaved());
    // The search follows at once, without waiting, so the new words have to be in the index by the
    // time save returns.
    EXPECT_TRUE(kbFinds("tangerine"));
}

TEST_F(KbFileEditorTest, TextRestoredByHandCountsAsUnchanged) {
    QSignalSpy closed(&editor, &KbFileEditor::closed);
    editor.setRecordText(editor.recordText() + "x");
    // Unsaved is decided by comparing the text with savedRecord, not by remembering that something
    // was typed; cancel therefore closes without asking.
    editor.setRecordText(editor.savedRecord());
    EXPECT_FALSE(editor.canSave());
    EXPECT_EQ(editor.footerKind(), "hint");
    editor.cancel();
    EXPECT_FALSE(editor.confirmDiscard());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(KbFileEditorTest, CancelWithUnsavedTextAsksAndKeepEditingKeepsEveryEdit) {
    QSignalSpy closed(&editor, &KbFileEditor::closed);
    editor.setRecordText("draft");
    // With unsaved text cancel only raises the question. The closed signal waits for discard, and
    // keepEditing takes the question back.
    editor.cancel();
    EXPECT_TRUE(editor.confirmDiscard());
    EXPECT_EQ(closed.count(), 0);
    editor.keepEditing();
    EXPECT_FALSE(editor.confirmDiscard());
    EXPECT_EQ(editor.recordText(), "draft");
    editor.cancel();
    editor.discard();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(read("Apollo", "notes.md"), "# Notes\n\nThe rocket is blue.\n");
}

TEST_F(KbFileEditorTest, AQuitAsksAboutUnsavedTextAndGoesOnOnlyOnceItIsDiscarded) {
    int quits = 0;
    const auto quit = [&] { ++quits; };
    // The callback runs within the call when nothing is unsaved. No editor is passed in: open
    // editors are known to UnsavedWork through state they share.
    UnsavedWork::quitWhenSettled(quit);
    EXPECT_EQ(quits, 1) << "nothing unsaved: the quit goes on";

    editor.setRecordText("draft");
    // The callback is now held back, so the count stays at 1. Keeping the text drops it for good,
    // and the later discard can only release the quit that is requested anew.
    UnsavedWork::quitWhenSettled(quit);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(editor.confirmDiscard()) << "the editor asks first";
    editor.keepEditing();
    EXPECT_EQ(quits, 1) << "kept text drops the quit";
    EXPECT_EQ(editor.recordText(), "draft");

    UnsavedWork::quitWhenSettled(quit);
    editor.discard();
    EXPECT_EQ(quits, 2) << "discarded, the quit goes on";
    EXPECT_EQ(read("Apollo", "notes.md"), "# Notes\n\nThe rocket is blue.\n");

    {
        // This editor is destroyed with unsaved text. Its end must also remove it from the quit
        // check, or the next quit would wait for an answer that nobody can give.
        KbFileEditor gone;
        gone.setEngine(&engine);
        gone.setFileProject("Apollo");
        gone.setFileName("notes.md");
        gone.load();
        gone.setRecordText("typed, then the editor went");
    }
    UnsavedWork::quitWhenSettled(quit);
    EXPECT_EQ(quits, 3) << "an editor that is gone asks nothing";
}

TEST_F(KbFileEditorTest, AFileChangedOnDiskIsNotWrittenOverWithoutASecondSave) {
    QSignalSpy closed(&editor, &KbFileEditor::closed);
    editor.setRecordText("mine\n");
    write("Apollo", "notes.md", "theirs\n");
    // The file no longer holds what the editor loaded, so the first save writes nothing, keeps the
    // typed text and puts the reason in the footer.
    editor.save();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(read("Apollo", "notes.md"), "theirs\n");
    EXPECT_EQ(editor.footerKind(), "error");
    EXPECT_TRUE(editor.footerText().contains("changed elsewhere"));
    EXPECT_EQ(editor.recordText(), "mine\n");
    // Saving again after the warning counts as consent, and the editor's text replaces the other
    // one.
    editor.save();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(read("Apollo", "notes.md"), "mine\n");
}

// Renamed or moved while it is open: the edits land in the file under its new name, and the
// old name is not made again.
TEST_F(KbFileEditorTest, AFileRenamedOrMovedWhileOpenIsSavedWhereItIsNow) {
    project("Borealis");
    QSignalSpy closed(&editor, &KbFileEditor::closed);
    editor.setRecordText("# Notes\n\nThe rocket is red.\n");
    // The new name is given without its ending, and the file becomes rocket.md. The open editor
    // follows the rename and the move by itself; the test sets neither its name nor its project.
    engine.renameRecord("Apollo", "notes.md", "rocket");
    ASSERT_TRUE(QFileInfo::exists(engine.knowledge().kbRoot() + "/Apollo/rocket.md"));
    EXPECT_EQ(editor.fileName(), "rocket.md");
    engine.moveFileToProject("rocket.md", "Apollo", "Borealis");
    ASSERT_TRUE(QFileInfo::exists(engine.knowledge().kbRoot() + "/Borealis/rocket.md"));
    EXPECT_EQ(editor.fileProject(), "Borealis");
    // The rename wrote its heading into the file: the first save says so, the second writes.
    editor.save();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(editor.footerText().contains("changed elsewhere"));
    editor.save();
    EXPECT_EQ(closed.count(), 1);
    // The second save puts the editor's own heading back in place of the one the rename wrote.
    EXPECT_EQ(read("Borealis", "rocket.md"), "# Notes\n\nThe rocket is red.\n");
    EXPECT_FALSE(QFileInfo::exists(engine.knowledge().kbRoot() + "/Apollo/notes.md"));
    EXPECT_FALSE(QFileInfo::exists(engine.knowledge().kbRoot() + "/Apollo/rocket.md"));
}

TEST_F(KbFileEditorTest, AMissingFileOpensEmptyAndANameLeadingOutIsNeverWritten) {
    editor.setFileName("gone.md");
    // A file that is not there is no error: it opens as empty text, and the save creates it.
    editor.load();
    EXPECT_EQ(editor.recordText(), "");
    editor.setRecordText("new text\n");
    editor.save();
    EXPECT_EQ(read("Apollo", "gone.md"), "new text\n");

    // Created only here, so that the close from the successful save above is not counted.
    QSignalSpy closed(&editor, &KbFileEditor::closed);
    // From the Apollo folder this name leads one level up, to outside.md right under the knowledge
    // base's root, which is where the last check looks.
    editor.setFileName("../outside.md");
    editor.load();
    editor.setRecordText("escape\n");
    editor.save();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(editor.footerKind(), "error");
    EXPECT_FALSE(QFile::exists(engine.knowledge().kbRoot() + "/outside.md"));
}

const QString kRecord = QStringLiteral("2025-03-01 0930 Kick-off.md");

// A record with its companion transcript (one line, too short to write notes from) and its
// kept recording, beside the document of the fixture.
class KbFileEditorRecordTest : public KbFileEditorTest {
protected:
    void SetUp() override {
        KbFileEditorTest::SetUp();
        write("Apollo", kRecord,
              "# Kick-off\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\nOld notes.\n");
        // Companions lie in the transcripts folder and carry the record's name without its ending,
        // followed by a suffix of their own.
        write("Apollo", "transcripts/2025-03-01 0930 Kick-off 转写.md", "**Ann** · 09:30  \nHi.\n");
        // The file only has to exist for the recognition action to show. Its bytes are no audio,
        // so the tests write the recognized text into the record themselves.
        write("Apollo", "transcripts/2025-03-01 0930 Kick-off 录音.m4a", "not really audio");
        relist();
        // The base fixture has already opened notes.md; this moves the same editor to the record.
        editor.setFileName(kRecord);
        editor.load();
    }
};

TEST_F(KbFileEditorRecordTest, TheRecordActionsShowByTheFilesCompanionsAndText) {
    EXPECT_TRUE(editor.showsRegenerate());
    EXPECT_TRUE(editor.showsRecognizeAgain());
    EXPECT_TRUE(editor.canRecognizeAgain());
    // Unsaved text first: the recording is recognized again only over a saved record.
    editor.setRecordText(editor.recordText() + "more");
    EXPECT_FALSE(editor.canRecognizeAgain());

    // A document: nothing, until its text holds a transcript section; never a recording.
    editor.setFileName("notes.md");
    editor.load();
    EXPECT_FALSE(editor.showsRegenerate());
    EXPECT_FALSE(editor.showsRecognizeAgain());
    // The action follows the text on screen, so a transcript section that is typed but not saved
    // is enough.
    editor.setRecordText("# Notes\n\n## 转写 / Transcript\n\nA: hi\n");
    EXPECT_TRUE(editor.showsRegenerate());
    // Here the section comes from the disk and the file is plain text: the action depends on the
    // section, not on the file's ending.
    write("Apollo", "plain.txt", "## 转写 / Transcript\n");
    editor.setFileName("plain.txt");
    editor.load();
    EXPECT_TRUE(editor.showsRegenerate());
    EXPECT_FALSE(editor.showsRecognizeAgain());
}

TEST_F(KbFileEditorRecordTest, AFailedRegenerationGivesBackTheTextAndSaysWhy) {
    const QString edited = editor.recordText();
    // The transcript holds a single short line, so the run ends in an error, which is reported in
    // the footer while the status goes back to empty.
    editor.regenerate();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !editor.regenerating(); }));
    EXPECT_EQ(editor.recordText(), edited);
    EXPECT_EQ(editor.regenerationStatus(), "");
    EXPECT_EQ(editor.footerKind(), "error");
    EXPECT_EQ(editor.footerText(), "This record has no transcript to work from");
    EXPECT_FALSE(editor.notice());
    // Compared with the whole text from the fixture, to show that a failed run writes nothing.
    EXPECT_EQ(read("Apollo", kRecord),
              "# Kick-off\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\nOld notes.\n");
}

TEST_F(KbFileEditorRecordTest, ARecognitionOfThisRecordLocksTheTextAndReloadsItOnceItEnds) {
    KbFileEditor other;
    other.setEngine(&engine);
    other.setFileProject("Apollo");
    other.setFileName("notes.md");
    other.load();
    // Read again only when its own record is done with.
    QSignalSpy otherReads(&other, &KbFileEditor::textChanged);

    editor.recognizeAgain();
    // Two flags are at work. This one is set in the editor that asked and is cleared by
    // importSheetClosed; beingRecognized follows the record the pipeline works on and can be true
    // in an editor that did not ask.
    EXPECT_TRUE(editor.recognizing());
    // Asserted first because the next line reads through the target.
    ASSERT_TRUE(engine.importer().target());
    EXPECT_EQ(engine.importer().target()->name, kRecord.toStdString());
    // While the pipeline probes the recording the text stays as it is on screen.
    EXPECT_TRUE(editor.beingRecognized());
    EXPECT_FALSE(editor.canSave());
    EXPECT_FALSE(editor.canRecognizeAgain());
    editor.setRecordText("typed meanwhile");
    // Save is refused during the recognition although the text differs. The file still begins with
    // the ten characters of its old heading.
    editor.save();
    EXPECT_EQ(read("Apollo", kRecord).left(10), "# Kick-off");

    // The other editor's record is not the pipeline's: a second request is refused as busy.
    other.recognizeAgain();
    EXPECT_FALSE(other.recognizing());
    EXPECT_FALSE(other.beingRecognized());

    // The new text has to be on disk before the wait, because the editor reads the file again as
    // soon as the recognition ends. That reading also replaces what was typed meanwhile.
    write("Apollo", kRecord, "# Kick-off\n\nRecognized again.\n");
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !editor.beingRecognized(); }));
    EXPECT_EQ(editor.recordText(), "# Kick-off\n\nRecognized again.\n");
    EXPECT_FALSE(editor.unsaved());
    // The other editor shows a different file, so the end of this recognition must not make it
    // read anything.
    EXPECT_EQ(otherReads.count(), 0);
    EXPECT_FALSE(other.beingRecognized());

    // Closing the sheet also makes the importer let go of its file.
    editor.importSheetClosed();
    EXPECT_FALSE(editor.recognizing());
    EXPECT_FALSE(engine.importer().file());
}

// A recognition started elsewhere (the reader, another editor) while this editor holds unsaved
// text: the text stays when it ends, and the first save says the file changed meanwhile.
TEST_F(KbFileEditorRecordTest, TextTypedBeforeARecognitionStartedElsewhereStaysWhenItEnds) {
    const QString typed = editor.recordText() + "My own line.\n";
    editor.setRecordText(typed);
    KbFileEditor elsewhere;
    elsewhere.setEngine(&engine);
    elsewhere.setFileProject("Apollo");
    elsewhere.setFileName(kRecord);
    elsewhere.load();
    elsewhere.recognizeAgain();
    // The state reaches this editor through the shared engine, without any call on the editor
    // itself.
    ASSERT_TRUE(editor.beingRecognized());
    write("Apollo", kRecord, "# Kick-off\n\nRecognized again.\n");
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !editor.beingRecognized(); }));
    // The same ending treats the two editors differently: the one with unsaved text keeps it,
    // while the unchanged one takes over the new file.
    EXPECT_EQ(editor.recordText(), typed);
    EXPECT_EQ(elsewhere.recordText(), "# Kick-off\n\nRecognized again.\n");
    // The file has moved on from what this editor loaded, so the two-step save applies here too
    // and the first attempt leaves the recognized text alone.
    editor.save();
    EXPECT_TRUE(editor.footerText().contains("changed elsewhere"));
    EXPECT_EQ(read("Apollo", kRecord), "# Kick-off\n\nRecognized again.\n");
    elsewhere.importSheetClosed();
}

TEST_F(KbFileEditorRecordTest, TheExportMenuGetsTheRecordAsSaved) {
    KbFileRecordSource source;
    source.setEngine(&engine);
    source.setFileProject("Apollo");
    source.setFileName(kRecord);
    // The source needs only an engine, a project and a file name. No text from an open editor is
    // handed to it, so unsaved edits have no part in the export.
    const auto record = source.exportedRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, "Kick-off");
    EXPECT_EQ(record->project, "Apollo");
    source.setFileName("../outside.md");
    // A name that leads out of the project gives an empty result instead of a record.
    EXPECT_FALSE(source.exportedRecord());
}

} // namespace
} // namespace corvela

#include "knowledge/screens/KbFileEditor.h"

#include "KnowledgeHome.h"
#include "kb/KnowledgeBase.h"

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
        editor.load();
    }

    bool kbFinds(const std::string& word) {
        for (const auto& hit : engine.knowledge().kb()->search(word, 5)) {
            if (hit.file == "notes.md") {
                return true;
            }
        }
        return false;
    }

    KbFileEditor editor;
};

TEST_F(KbFileEditorTest, SavingWritesTheTextAndTheKnowledgeBaseFindsItsNewWords) {
    QSignalSpy closed(&editor, &KbFileEditor::closed);
    EXPECT_EQ(editor.recordText(), "# Notes\n\nThe rocket is blue.\n");
    EXPECT_FALSE(editor.unsaved());
    EXPECT_FALSE(editor.canSave());
    EXPECT_EQ(editor.footerKind(), "hint");
    EXPECT_EQ(editor.subtitle(), "Project \"Apollo\" · 1 chunks");

    editor.setRecordText("# Notes\n\nThe rocket is tangerine.\n");
    EXPECT_TRUE(editor.canSave());
    EXPECT_EQ(editor.footerText(), "Unsaved changes");
    editor.save();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(read("Apollo", "notes.md"), "# Notes\n\nThe rocket is tangerine.\n");
    EXPECT_FALSE(editor.unsaved());
    EXPECT_TRUE(kbFinds("tangerine"));
}

TEST_F(KbFileEditorTest, TextRestoredByHandCountsAsUnchanged) {
    QSignalSpy closed(&editor, &KbFileEditor::closed);
    editor.setRecordText(editor.recordText() + "x");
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

TEST_F(KbFileEditorTest, AFileChangedOnDiskIsNotWrittenOverWithoutASecondSave) {
    QSignalSpy closed(&editor, &KbFileEditor::closed);
    editor.setRecordText("mine\n");
    write("Apollo", "notes.md", "theirs\n");
    editor.save();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(read("Apollo", "notes.md"), "theirs\n");
    EXPECT_EQ(editor.footerKind(), "error");
    EXPECT_TRUE(editor.footerText().contains("changed elsewhere"));
    EXPECT_EQ(editor.recordText(), "mine\n");
    editor.save();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(read("Apollo", "notes.md"), "mine\n");
}

TEST_F(KbFileEditorTest, AMissingFileOpensEmptyAndANameLeadingOutIsNeverWritten) {
    editor.setFileName("gone.md");
    editor.load();
    EXPECT_EQ(editor.recordText(), "");
    editor.setRecordText("new text\n");
    editor.save();
    EXPECT_EQ(read("Apollo", "gone.md"), "new text\n");

    QSignalSpy closed(&editor, &KbFileEditor::closed);
    editor.setFileName("../outside.md");
    editor.load();
    editor.setRecordText("escape\n");
    editor.save();
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(editor.footerKind(), "error");
    EXPECT_FALSE(QFile::exists(engine.knowledge().kbRoot() + "/outside.md"));
}

} // namespace
} // namespace corvela

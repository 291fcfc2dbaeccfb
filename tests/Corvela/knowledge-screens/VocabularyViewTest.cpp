/*
 * Runs the vocabulary screens against real project files: a test loads a view, clicks and types by
 * object name, then checks both what is shown and what was stored. The fixture writes the files
 * before any view is loaded, and the tests reach the C++ editor through the loaded view's "editor"
 * property. Input is followed by settle() or appears() before the result is read, because the
 * screen has to catch up first. Most edits are checked by reading the vocabulary file again rather
 * than by trusting the editor's own state. The last test loads the start screen's row instead of
 * the sheet and waits for its counts.
 */
#include "knowledge/screens/VocabularyEditor.h"

#include "KnowledgeHome.h"
#include "WaitUntil.h"
#include "binding/UnsavedWork.h"
#include "languages/Vocabulary.h"

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

// Kept outside the namespaces below so that GoogleTest can find it for QString when it reports a
// failure.
void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using test::Screen;

// The vocabulary editor on the whole controller: a project whose "词表.md" holds confirmed
// entries and the model's suggestions, and a meeting record the vocabulary corrects.
class VocabularyView : public test::KnowledgeHome {
protected:
    // The base fixture is set up first, since the helpers used here belong to it. The files are
    // written before relist(), so the listing can take them in. Borealis gets no vocabulary file,
    // which gives the tests a project with nothing in its list.
    void SetUp() override {
        KnowledgeHome::SetUp();
        project("Apollo");
        project("Borealis");
        // The suggestions heading divides the file: Zeppelin stands above it and is confirmed,
        // Kickstand and Marlow stand below it and are suggestions. The counts 1 and 2 expected by
        // the tests come from here.
        write("Apollo", "词表.md",
              (Vocabulary::templateText() + "Zeppelin | Zeplin  # the airship project\n\n" +
               Vocabulary::suggestionsHeading() + "\n\nKickstand | kick stand\nMarlow\n")
                  .toUtf8());
        // "Korvela" is the misspelling that the apply test corrects, so this sentence and that
        // test's misheard forms have to stay in step.
        write("Apollo", "2026-12-20 0900 Standup.md",
              "# Standup\n\n- 项目 / Project: Apollo\n\n## 笔记 / Notes\n\n- Korvela ships on "
              "Friday.\n");
        relist();
        engine.knowledge().setTargetProject("Apollo");
    }

    // Gives null when the view fails to load or its "editor" property holds no VocabularyEditor,
    // so callers assert the result before using it.
    VocabularyEditor* loadSheet(const QString& projectName = QStringLiteral("Apollo")) {
        QQuickItem* root = load(QStringLiteral("VocabularyView"),
                                {{QStringLiteral("project"), projectName}}, QSize(520, 620));
        return root ? root->property("editor").value<VocabularyEditor*>() : nullptr;
    }
    // Reads the file anew on each call, so a comparison sees what is stored at that moment.
    QString vocabularyFile() { return read("Apollo", QStringLiteral("词表.md")); }
};

TEST_F(VocabularyView, TheSheetListsTheProjectsEntriesAndAcceptsOrDismissesSuggestions) {
    VocabularyEditor* editor = loadSheet();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(shown("vocabulary-entry-Zeppelin"));
    EXPECT_TRUE(shown("vocabulary-suggestion-Kickstand"));
    EXPECT_TRUE(shown("vocabulary-suggestion-Marlow"));
    EXPECT_FALSE(shown("vocabulary-confirmed-empty"));
    EXPECT_TRUE(shown("vocabulary-done"));
    EXPECT_TRUE(shown("vocabulary-project"));
    EXPECT_EQ(screen->find("vocabulary-confirmed-header")->property("text").toString(),
              "Confirmed · 1");
    EXPECT_EQ(screen->find("vocabulary-suggestions-header")->property("text").toString(),
              "AI suggestions · 2");
    EXPECT_EQ(Screen::accessibleName(screen->find("vocabulary-accept-Kickstand")),
              "Accept Kickstand");
    EXPECT_EQ(Screen::accessibleName(screen->find("vocabulary-edit-Kickstand")),
              "Edit and accept Kickstand");
    EXPECT_EQ(Screen::accessibleName(screen->find("vocabulary-edit-Zeppelin")), "Edit Zeppelin");
    // The confirmed row's misheard forms and note.
    const QVariantMap row = {
        {"misheard", editor->confirmed()->data(editor->confirmed()->index(0),
                                               VocabularyEntriesModel::MisheardRole)},
        {"note", editor->confirmed()->data(editor->confirmed()->index(0),
                                           VocabularyEntriesModel::NoteRole)}};
    EXPECT_EQ(row.value("misheard").toString(), "Misheard as: Zeplin");
    EXPECT_EQ(row.value("note").toString(), "the airship project");
    grab(QStringLiteral("vocabulary-sheet"));

    // Accepting moves the entry across the heading: Kickstand has to appear among the confirmed
    // rows and leave the suggestions.
    ASSERT_TRUE(screen->click("vocabulary-accept-Kickstand"));
    screen->settle();
    EXPECT_TRUE(shown("vocabulary-entry-Kickstand"));
    EXPECT_FALSE(shown("vocabulary-suggestion-Kickstand"));
    // Marlow is the last suggestion left after Kickstand was accepted, so dismissing it also
    // brings up the empty notice and hides the button that accepts all.
    ASSERT_TRUE(screen->click("vocabulary-dismiss-Marlow"));
    screen->settle();
    EXPECT_TRUE(screen->findAll("vocabulary-suggestion-Marlow").isEmpty());
    EXPECT_TRUE(shown("vocabulary-suggestions-empty"));
    EXPECT_FALSE(shown("vocabulary-accept-all"));

    // Both changes are on disk at once, in the confirmed part and out of the suggestions.
    const auto parts = Vocabulary::splitSuggestions(vocabularyFile());
    EXPECT_TRUE(parts.confirmed.contains("Kickstand | kick stand"));
    EXPECT_TRUE(parts.suggestions.isEmpty());
    // A dismissed term is removed from the file altogether, not moved to the confirmed part.
    EXPECT_FALSE(vocabularyFile().contains("Marlow"));
}

TEST_F(VocabularyView, ATermTypedWithTwoMisheardFormsIsStoredAndCorrectsTheRecords) {
    VocabularyEditor* editor = loadSheet();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(screen->click("vocabulary-add"));
    ASSERT_TRUE(appears("vocabulary-draft-save"));
    EXPECT_EQ(editor->draftTitle(), "Add a term");
    EXPECT_EQ(screen->find("vocabulary-draft-save")->property("text").toString(), "Save");
    // A term of spaces cannot be saved.
    typeInto("vocabulary-draft-term", "   ");
    EXPECT_FALSE(screen->find("vocabulary-draft-save")->isEnabled());
    EXPECT_FALSE(screen->click("vocabulary-draft-save"));
    // One Backspace for each of the three spaces typed above. The field keeps the focus after the
    // refused click, so "Corvela" is typed into an empty term.
    screen->key(Qt::Key_Backspace);
    screen->key(Qt::Key_Backspace);
    screen->key(Qt::Key_Backspace);
    screen->type("Corvela");
    // Of the three forms, "corvela" differs from the term only in case, so the stored line keeps
    // just "Korvela, Corvella".
    typeInto("vocabulary-draft-aliases", "Korvela, corvela, Corvella");
    typeInto("vocabulary-draft-note", "the product");
    grab(QStringLiteral("vocabulary-entry-editor"));
    ASSERT_TRUE(screen->click("vocabulary-draft-save"));
    screen->settle();
    EXPECT_FALSE(editor->editorOpen());
    EXPECT_TRUE(shown("vocabulary-entry-Corvela"));
    // The form that is the term in another case is dropped.
    EXPECT_TRUE(Vocabulary::splitSuggestions(vocabularyFile())
                    .confirmed.contains("Corvela | Korvela, Corvella  # the product"));

    // The apply action sits behind the "more" button, so that has to be opened and the entry
    // awaited before the click.
    ASSERT_TRUE(screen->click("vocabulary-more"));
    ASSERT_TRUE(appears("vocabulary-apply"));
    ASSERT_TRUE(screen->click("vocabulary-apply"));
    screen->settle();
    // The vocabulary file now contains "Korvela" too, as a misheard form, yet the count is 1: only
    // the meeting record is rewritten.
    EXPECT_EQ(screen->find("vocabulary-status")->property("text").toString(),
              "Applied: 1 file changed");
    EXPECT_TRUE(read("Apollo", "2026-12-20 0900 Standup.md").contains("Corvela ships on Friday."));
}

TEST_F(VocabularyView, CancelAndEscapeInTheEntryEditorLeaveTheFileAlone) {
    VocabularyEditor* editor = loadSheet();
    ASSERT_TRUE(editor);
    // Taken before any editing, so both ways of leaving the editor are compared with the same
    // text.
    const QString before = vocabularyFile();
    ASSERT_TRUE(screen->click("vocabulary-edit-Kickstand"));
    ASSERT_TRUE(appears("vocabulary-draft-save"));
    EXPECT_EQ(editor->draftTitle(), "Edit the term");
    // The button reads "Accept" for a suggestion, where a new term gets "Save".
    EXPECT_EQ(screen->find("vocabulary-draft-save")->property("text").toString(), "Accept");
    EXPECT_EQ(screen->find("vocabulary-draft-aliases")->property("text").toString(), "kick stand");
    typeInto("vocabulary-draft-term", "X");
    ASSERT_TRUE(screen->click("vocabulary-draft-cancel"));
    screen->settle();
    EXPECT_FALSE(editor->editorOpen());
    EXPECT_EQ(vocabularyFile(), before);

    ASSERT_TRUE(screen->click("vocabulary-add"));
    ASSERT_TRUE(appears("vocabulary-draft-save"));
    // Nothing is clicked before typing: the editor is expected to open with the focus already in a
    // field.
    screen->type("Quasar");
    screen->key(Qt::Key_Escape);
    screen->settle();
    EXPECT_FALSE(editor->editorOpen());
    EXPECT_EQ(vocabularyFile(), before);

    // Editing a suggestion with its pencil accepts it under the new spelling.
    ASSERT_TRUE(screen->click("vocabulary-edit-Marlow"));
    ASSERT_TRUE(appears("vocabulary-draft-save"));
    // The single letter turns "Marlow" into "Marlowe", which works only if the term field has the
    // focus with its cursor at the end and its text not selected.
    screen->type("e");
    ASSERT_TRUE(screen->click("vocabulary-draft-save"));
    screen->settle();
    EXPECT_TRUE(shown("vocabulary-entry-Marlowe"));
    EXPECT_TRUE(screen->findAll("vocabulary-suggestion-Marlow").isEmpty());
}

// A quit asks about an entry typed but not saved, as the file editor asks about its text: Keep
// editing keeps the draft and drops the quit, Discard lets the quit go on.
TEST_F(VocabularyView, AQuitAsksBeforeATypedEntryGoes) {
    VocabularyEditor* editor = loadSheet();
    ASSERT_TRUE(editor);
    // Counts how often the quit is really carried out. It goes from 0 to 1 with the untouched
    // editor, stays at 1 while the question is open and after Keep editing, and reaches 2 on
    // Discard.
    int quits = 0;
    const auto quit = [&] { ++quits; };
    ASSERT_TRUE(screen->click("vocabulary-add"));
    ASSERT_TRUE(appears("vocabulary-draft-save"));
    // The count is checked with no settle() in between, so with nothing to ask about the callback
    // has to run within this call.
    UnsavedWork::quitWhenSettled(quit);
    EXPECT_EQ(quits, 1) << "an editor opened but not typed into asks nothing";

    screen->type("Quasar");
    UnsavedWork::quitWhenSettled(quit);
    EXPECT_EQ(quits, 1);
    ASSERT_TRUE(appears("vocabulary-draft-keep-editing"));
    grab("vocabulary-draft-discard");
    ASSERT_TRUE(screen->click("vocabulary-draft-keep-editing"));
    screen->settle();
    EXPECT_EQ(quits, 1) << "kept, the quit is dropped";
    EXPECT_TRUE(editor->editorOpen());
    EXPECT_EQ(editor->draftTerm(), "Quasar");

    // Keep editing dropped the earlier quit but left the draft, so a new request has to ask again.
    UnsavedWork::quitWhenSettled(quit);
    ASSERT_TRUE(appears("vocabulary-draft-discard-confirm"));
    ASSERT_TRUE(screen->click("vocabulary-draft-discard-confirm"));
    screen->settle();
    EXPECT_EQ(quits, 2) << "discarded, the quit goes on";
    EXPECT_FALSE(editor->editorOpen());
    // Discard lets the quit go on without storing the draft on the way.
    EXPECT_FALSE(vocabularyFile().contains("Quasar"));
}

TEST_F(VocabularyView, TheEmbeddedGlobalPageHasNoTitleRowPickersOrSuggestions) {
    // Set before the view is loaded, so the page opens with one entry in its list.
    engine.setGlobalVocabulary("Pelnor | pel nor\n");
    QQuickItem* root = load(QStringLiteral("VocabularyView"),
                            {{QStringLiteral("project"), QStringLiteral("Apollo")},
                             {QStringLiteral("scope"), QStringLiteral("global")},
                             {QStringLiteral("embedded"), true},
                             {QStringLiteral("lockScope"), true}},
                            QSize(600, 500));
    ASSERT_TRUE(root);
    auto* editor = root->property("editor").value<VocabularyEditor*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->navigationTitle(), "Global vocabulary");
    // Each of these belongs to the sheet or to a project's vocabulary. They have to stay hidden
    // even though a project is passed in along with the global scope.
    EXPECT_FALSE(shown("vocabulary-done"));
    EXPECT_FALSE(shown("vocabulary-scope"));
    EXPECT_FALSE(shown("vocabulary-project"));
    EXPECT_FALSE(shown("vocabulary-extract"));
    EXPECT_FALSE(shown("vocabulary-more"));
    EXPECT_FALSE(shown("vocabulary-suggestions-header"));
    EXPECT_TRUE(shown("vocabulary-entry-Pelnor"));
    EXPECT_EQ(screen->find("vocabulary-explanation")->property("text").toString(),
              "The global list applies to every project.");
    grab(QStringLiteral("vocabulary-global"));

    // Deleting the last entry of the global list stores the empty text.
    ASSERT_TRUE(screen->click("vocabulary-delete-Pelnor"));
    screen->settle();
    // The stored text has to be truly empty, with no heading or blank line left behind by the
    // removed entry.
    EXPECT_TRUE(engine.vocabulary().globalVocabulary().isEmpty());
    EXPECT_TRUE(shown("vocabulary-confirmed-empty"));
}

TEST_F(VocabularyView, TheScopeAndProjectPickersReloadTheirVocabulary) {
    engine.setGlobalVocabulary("Pelnor\nOrbit\n");
    VocabularyEditor* editor = loadSheet();
    ASSERT_TRUE(editor);
    // The two lines set above give "Global (2)", and the count is shown while the project scope is
    // still the open one.
    EXPECT_EQ(screen->find("vocabulary-scope-global")->property("text").toString(), "Global (2)");
    ASSERT_TRUE(screen->click("vocabulary-scope-global"));
    screen->settle();
    EXPECT_EQ(editor->scope(), "global");
    EXPECT_TRUE(shown("vocabulary-entry-Orbit"));
    EXPECT_FALSE(shown("vocabulary-project"));
    EXPECT_FALSE(shown("vocabulary-extract"));
    ASSERT_TRUE(screen->click("vocabulary-scope-project"));
    screen->settle();
    // The project is changed on the editor itself, not through the picker, so the check below
    // shows that the picker follows the editor.
    editor->setProject("Borealis");
    screen->settle();
    EXPECT_EQ(screen->find("vocabulary-project")->property("currentText").toString(), "Borealis");
    // Borealis has no vocabulary file, and that has to read as an empty list with no row of
    // Apollo's left over.
    EXPECT_TRUE(shown("vocabulary-confirmed-empty"));
    EXPECT_TRUE(screen->findAll("vocabulary-entry-Zeppelin").isEmpty());
}

TEST_F(VocabularyView, EditAsTextOpensTheFileEditorAndShowsWhatWasSaved) {
    VocabularyEditor* editor = loadSheet();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(screen->click("vocabulary-more"));
    ASSERT_TRUE(appears("vocabulary-edit-as-text"));
    ASSERT_TRUE(screen->click("vocabulary-edit-as-text"));
    ASSERT_TRUE(appears("kb-file-editor-text"));
    ASSERT_TRUE(editor->rawFileOpen());
    EXPECT_EQ(screen->find("kb-file-editor-title")->property("text").toString(), "词表.md");
    // The click gives the text field the focus and Ctrl+End then moves to the end of the file.
    // Without that move the line would be typed wherever the click had put the cursor.
    ASSERT_TRUE(screen->click("kb-file-editor-text"));
    screen->key(Qt::Key_End, Qt::ControlModifier);
    screen->type("Nebula | nebular");
    screen->settle();
    ASSERT_TRUE(screen->click("kb-file-editor-save"));
    screen->settle();
    EXPECT_FALSE(editor->rawFileOpen());
    // The file ended in a newline after "Marlow", so the typed text starts a line of its own. It
    // is stored as typed, with no newline added at the end.
    EXPECT_TRUE(vocabularyFile().endsWith("\nNebula | nebular")) << vocabularyFile().toStdString();
    // The suggestions heading stands above the typed line: it reads back as a suggestion.
    EXPECT_TRUE(shown("vocabulary-suggestion-Nebula"));
}

TEST_F(VocabularyView, TheStartScreensRowSumsUpBothVocabulariesAndOpensOnAClick) {
    QQuickItem* row =
        load(QStringLiteral("VocabularyRow"), {{QStringLiteral("project"), "Apollo"}}, {420, 0});
    ASSERT_TRUE(row);
    // The project's file is counted in the background: "…" and no badge until then.
    const auto counts = [&] { return screen->find("vocabulary-row-counts")->property("text"); };
    // The lambda looks the item up afresh on each poll, so the wait sees the text change once
    // counting is done. Only confirmed entries are in this figure, hence 1 for Apollo; its two
    // suggestions go to the badge.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return counts() == "Global 0 · Apollo: 1"; }))
        << counts().toString().toStdString();
    screen->settle();
    EXPECT_TRUE(shown("vocabulary-row-badge"));
    EXPECT_EQ(screen->find("vocabulary-row-badge")->property("text").toString(),
              "2 AI suggestions");
    grab(QStringLiteral("vocabulary-row"));

    // The string form of the signal is needed because QQuickItem has no open() member to point to;
    // the signal belongs to the loaded item and is looked up by name at run time.
    QSignalSpy opened(row, SIGNAL(open()));
    ASSERT_TRUE(screen->click("vocabulary-row"));
    EXPECT_EQ(opened.count(), 1);

    // A project without suggestions shows no badge.
    row->setProperty("project", "Borealis");
    // Changing the project starts a new count, so the text has to be waited for again before the
    // badge is checked; otherwise Apollo's badge could still be showing.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return counts() == "Global 0 · Borealis: 0"; }))
        << counts().toString().toStdString();
    screen->settle();
    EXPECT_FALSE(shown("vocabulary-row-badge"));
}

} // namespace
} // namespace corvela

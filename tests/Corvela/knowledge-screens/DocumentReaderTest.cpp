/*
 * Checks the document reader twice over: as a bare model bound to an engine, and as a loaded view
 * driven by clicks and keys. The fixture puts three documents into project Apollo and relists them
 * before each test. In the view tests loadReader comes first, because reader, label and pageText
 * take their values from the screen it fills. Text that may arrive late is polled for, while
 * titles are compared straight away.
 */
#include "knowledge/screens/DocumentReader.h"

#include "KnowledgeHome.h"
#include "WaitUntil.h"

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

// GoogleTest finds this overload through QString's own namespace, the global one, and uses it to
// print the values of a failed expectation.
void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using pelnor::test::waitUntil;

// The reader of a project's documents on the whole controller: a document in a linked
// folder's subfolder beside the folder's index document.
class DocumentReaderTest : public test::KnowledgeHome {
protected:
    void SetUp() override {
        KnowledgeHome::SetUp();
        project("Apollo");
        // This document lies two folders deep, so its subtitle is Handbook/part; plan.md lies at
        // the top of the project and has an empty one.
        write("Apollo", "Handbook/part/steps.md", "# Steps\n\nCheck the valves.\n");
        write("Apollo", "Handbook/CORVELA.md", "# Index\n\n- steps.md\n");
        write("Apollo", "plan.md", "# Plan\n\nThe northern route.\n");
        relist();
    }

    QQuickItem* loadReader(const QString& name) {
        return load(
            QStringLiteral("DocumentReaderView"),
            {{QStringLiteral("project"), QStringLiteral("Apollo")}, {QStringLiteral("name"), name}},
            QSize(760, 560));
    }
    DocumentReader* reader() const {
        // QVariant gives a null pointer when the root holds no such object, so tests call this
        // only after loadReader has succeeded.
        return screen->root()->property("reader").value<DocumentReader*>();
    }
    QString label(const QString& name) const {
        return screen->find(name)->property("text").toString();
    }
    // The Markdown the page shows now.
    QString pageText() const {
        return screen->find("document-text")->property("markdown").toString();
    }
};

TEST_F(DocumentReaderTest, TheTitleIsTheDocumentsNameOrTheIndexTitleOverItsFolders) {
    DocumentReader model;
    model.setEngine(&engine);
    QSignalSpy texts(&model, &DocumentReader::textsChanged);
    model.setProject("Apollo");
    model.setName("Handbook/part/steps.md");
    EXPECT_EQ(model.title(), "steps");
    EXPECT_EQ(model.subtitle(), "Handbook/part");
    model.setName("Handbook/CORVELA.md");
    EXPECT_EQ(model.title(), "Index (written by the AI)");
    EXPECT_EQ(model.subtitle(), "Handbook");
    model.setName("plan.md");
    EXPECT_EQ(model.subtitle(), "");
    // The interface language switched: the texts are given again.
    const qsizetype before = texts.count();
    switchLanguage("zh");
    EXPECT_GT(texts.count(), before);
    EXPECT_EQ(model.editText(), QString::fromUtf8("编辑"));
}

TEST_F(DocumentReaderTest, EachClosedEditorRebuildsThePageFromTheFile) {
    DocumentReader model;
    model.setEngine(&engine);
    QSignalSpy versions(&model, &DocumentReader::versionChanged);
    model.edit();
    EXPECT_TRUE(model.editing());
    EXPECT_EQ(model.version(), 0);
    model.editorClosed();
    model.editorClosed(); // a second report of the same close changes nothing
    EXPECT_FALSE(model.editing());
    // The version counts closes, not edits: opening leaves it at 0, the first close makes it 1,
    // and a close reported while editing is already false adds neither a step nor a signal.
    EXPECT_EQ(model.version(), 1);
    EXPECT_EQ(versions.count(), 1);
}

TEST_F(DocumentReaderTest, SavedEditsShowOnThePageAtOnceAndACancelReadsTheFileAgain) {
    ASSERT_TRUE(loadReader("Handbook/part/steps.md"));
    EXPECT_EQ(label("document-title"), "steps");
    EXPECT_EQ(label("document-subtitle"), "Handbook/part");
    ASSERT_TRUE(waitUntil([&] { return pageText().contains("Check the valves."); }));
    grab(QStringLiteral("document-reader"));

    ASSERT_TRUE(screen->click("document-edit"));
    ASSERT_TRUE(appears("kb-file-editor-text"));
    EXPECT_TRUE(reader()->editing());
    ASSERT_TRUE(screen->click("kb-file-editor-text"));
    // The cursor lands behind the final line break, so the typed sentence becomes a line of its
    // own and the saved file ends without a line break.
    screen->key(Qt::Key_End, Qt::ControlModifier);
    screen->type("Then open the hatch.");
    screen->settle();
    ASSERT_TRUE(screen->click("kb-file-editor-save"));
    ASSERT_TRUE(waitUntil([&] { return !reader()->editing(); }));
    EXPECT_EQ(read("Apollo", "Handbook/part/steps.md"),
              "# Steps\n\nCheck the valves.\nThen open the hatch.");
    ASSERT_TRUE(waitUntil([&] { return pageText().contains("Then open the hatch."); }));
    EXPECT_EQ(reader()->version(), 1);

    // Cancelled without edits: the page is built again and shows what the file holds now.
    QQuickItem* page = screen->find("document-page");
    write("Apollo", "Handbook/part/steps.md", "# Steps\n\nChanged by another program.\n");
    ASSERT_TRUE(screen->click("document-edit"));
    ASSERT_TRUE(appears("kb-file-editor-cancel"));
    ASSERT_TRUE(screen->click("kb-file-editor-cancel"));
    // The save was the first close and this cancel is the second, hence 2.
    ASSERT_TRUE(waitUntil([&] { return reader()->version() == 2; }));
    screen->settle();
    EXPECT_NE(screen->find("document-page"), page);
    ASSERT_TRUE(waitUntil([&] { return pageText().contains("Changed by another program."); }));
}

TEST_F(DocumentReaderTest, AnIndexDocumentAtTheTopOfItsFolderShowsTheIndexTitle) {
    ASSERT_TRUE(loadReader("Handbook/CORVELA.md"));
    EXPECT_EQ(label("document-title"), "Index (written by the AI)");
    EXPECT_EQ(label("document-subtitle"), "Handbook");
    ASSERT_TRUE(loadReader("plan.md"));
    EXPECT_EQ(label("document-title"), "plan");
    // The item is still found in the view but hidden, so the check is on its visibility.
    EXPECT_FALSE(screen->find("document-subtitle")->isVisible());
}

} // namespace
} // namespace corvela

/*
 * Checks the list of a project's plain documents against files really written into a knowledge
 * base folder. A file reaches the rows in two steps: it is written to disk, then relist() has the
 * knowledge base read the folders and publish, and the model follows.
 */
#include "library/screens/DocumentListModel.h"

#include "LibraryHome.h"

#include <QAbstractItemModelTester>
#include <QFile>

#include <gtest/gtest.h>

// Declared at global scope, beside QString, so that GoogleTest finds it and failures print
// readable text.
void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using test::column;
using Role = DocumentListModel::Role;

class DocumentListModelTest : public test::LibraryHome {
protected:
    DocumentListModel model{engine.knowledge()};
    // Declared after the model it watches, so it is made later and destroyed first.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(DocumentListModelTest, AProjectsDocumentsStandByNameWithoutRecordsOrTheVocabulary) {
    project("Apollo");
    project("Borealis");
    write("Apollo", "2024-03-05 0900 Review.md", "# Review\n");
    write("Apollo", "词表.md", "Apollo\n");
    write("Apollo", "roadmap.md", "# Roadmap\n");
    write("Apollo", "Budget.TXT", "numbers\n");
    write("Borealis", "other.md", "# Other\n");
    relist();
    model.setProject("Apollo");
    EXPECT_EQ(column(model, Role::FileNameRole), (QStringList{"Budget.TXT", "roadmap.md"}));
    // Titles come from the file name without its extension: "roadmap", not the heading "Roadmap".
    EXPECT_EQ(column(model, Role::TitleRole), (QStringList{"Budget", "roadmap"}));
    EXPECT_EQ(column(model, Role::MarkdownRole), (QStringList{"false", "true"}));
    EXPECT_EQ(column(model, Role::ObjectNameRole),
              (QStringList{"document-Budget.TXT", "document-roadmap.md"}));
    EXPECT_FALSE(model.hasFolders());

    // The rows follow the knowledge base's listing.
    write("Apollo", "agenda.md", "# Agenda\n");
    relist();
    // Capitals sort before small letters, so "Budget.TXT" stays ahead of "agenda.md".
    EXPECT_EQ(column(model, Role::FileNameRole),
              (QStringList{"Budget.TXT", "agenda.md", "roadmap.md"}));
    ASSERT_TRUE(QFile::remove(engine.knowledge().kbRoot() + "/Apollo/roadmap.md"));
    relist();
    EXPECT_EQ(column(model, Role::FileNameRole), (QStringList{"Budget.TXT", "agenda.md"}));

    // Needs no relist(): Borealis was part of the earlier listings.
    model.setProject("Borealis");
    EXPECT_EQ(column(model, Role::FileNameRole), QStringList{"other.md"});
}

} // namespace
} // namespace corvela

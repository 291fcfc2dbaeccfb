/*
 * Runs the sidebar model against a real controller on a temporary home, with one test that carries
 * a single set of projects through listing, reordering, renaming and deletion. Each step works on
 * what the step before left behind, so the order of the blocks matters. Changes go in through the
 * model or straight through the engine, and the model's columns are then read back to see that
 * both agree.
 */
#include "library/screens/ProjectSidebarModel.h"

#include "LibraryHome.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

// Declared in the global namespace, where QString lives, because GoogleTest finds its printers by
// argument-dependent lookup; without it a failed comparison shows raw bytes instead of text.
void PrintTo(const QString& text, std::ostream* out);

namespace corvela {
namespace {

using test::column;
using Role = ProjectSidebarModel::Role;

class ProjectSidebarModelTest : public test::LibraryHome {
protected:
    // The model must be declared before the tester that watches it. In Fatal mode a broken model
    // signal or index aborts the run at once.
    ProjectSidebarModel model{engine};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ProjectSidebarModelTest, ProjectsThenTheLibraryWithTheirCounts) {
    project("Apollo");
    project("Borealis");
    for (const QString name :
         {"2025-03-07 0905 Weekly.md", "2025-03-08 0905 Review.md", "notes.md"}) {
        write("Apollo", name, "# T\n");
    }
    relist();

    // The home's own first project stands with them.
    const int projects = model.projectCount();
    ASSERT_EQ(projects, 3);
    const QStringList names = column(model, Role::NameRole);
    ASSERT_EQ(names.size(), projects + 4);
    EXPECT_EQ(names.mid(projects), (QStringList{"Global vocabulary", "Voiceprints",
                                                "Knowledge base", "Recently deleted"}));
    // Looks the row up by name on each call, since the moves and renames below shift rows. A name
    // that is not listed gives -1 and so an invalid index.
    const auto row = [&](const QString& name) {
        return model.index(static_cast<int>(column(model, Role::NameRole).indexOf(name)));
    };
    EXPECT_EQ(model.data(row("Apollo"), Role::BadgeRole), 2); // the document does not count
    EXPECT_EQ(model.data(row("Borealis"), Role::BadgeRole), 0);
    EXPECT_EQ(column(model, Role::SectionRole).count("Projects"), projects);
    EXPECT_EQ(column(model, Role::CanDeleteRole),
              (QStringList{"true", "true", "true", "false", "false", "false", "false"}));

    // Reordering moves the one row, and the order is the controller's.
    model.moveProject(row("Borealis").row(), 0);
    EXPECT_EQ(column(model, Role::NameRole).front(), "Borealis");
    EXPECT_EQ(QString::fromStdString(engine.knowledge().kbProjects().front().name), "Borealis");

    model.renameProject(row("Apollo").row(), "  Cassini ");
    EXPECT_TRUE(column(model, Role::NameRole).contains("Cassini"));
    EXPECT_FALSE(column(model, Role::NameRole).contains("Apollo"));
    EXPECT_EQ(model.data(row("Cassini"), Role::BadgeRole), 2);

    // These names were taken before the rename, so "Apollo" stands for the project now called
    // Cassini. Skipping it deletes the other two of the three and leaves one.
    for (const QString& name : names.mid(0, projects)) {
        if (name != "Apollo") {
            engine.deleteProject(name);
        }
    }
    ASSERT_EQ(model.projectCount(), 1);
    EXPECT_EQ(column(model, Role::NameRole).front(), "Cassini");
    EXPECT_EQ(model.data(model.index(0), Role::CanDeleteRole), false); // the last project stays
}

} // namespace
} // namespace corvela

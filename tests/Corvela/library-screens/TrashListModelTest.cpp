/*
 * Moves project files to the trash through the engine and checks how TrashListModel lists,
 * restores and deletes them. Files are written, indexed with refreshKnowledgeBase(), moved with
 * moveToTrash() and then brought into the list by loadTrash(). The days left are measured against
 * the test home's clock, which a test can advance.
 */
#include "library/screens/TrashListModel.h"

#include "LibraryHome.h"

#include <QAbstractItemModelTester>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

namespace corvela {
namespace {

using test::column;
using Role = TrashListModel::Role;

class TrashListModelTest : public test::LibraryHome {
protected:
    void SetUp() override {
        LibraryHome::SetUp();
        folder = project("Apollo");
    }

    QString folder;
    // The clock is read anew at each call, so advancing it changes the days left. The cast is
    // needed because fromStdTimePoint() takes a time point in milliseconds.
    TrashListModel model{
        engine.trashFolder(), [this] {
            return QDateTime::fromStdTimePoint(
                std::chrono::time_point_cast<std::chrono::milliseconds>(home.clock->wall()));
        }};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TrashListModelTest, TheLastDayReadsInTheSingular) {
    write("Apollo", "plan.md", "# Plan\n");
    engine.knowledge().refreshKnowledgeBase();
    ASSERT_TRUE(engine.trashFolder().moveToTrash("Apollo", "plan.md"));
    engine.loadTrash();
    // Of the 30 days, 12 hours remain, and a started day counts as a whole one: "1 day left", not
    // 0.
    home.clock->advance(std::chrono::hours(29 * 24 + 12));
    EXPECT_EQ(column(model, Role::DetailRole), QStringList{"Apollo · 1 day left"});
}

TEST_F(TrashListModelTest, DeletedFilesWaitWithTheirDaysAndComeBack) {
    write("Apollo", "2025-03-07 0905 Weekly.md", "# Weekly\n");
    write("Apollo", "transcripts/2025-03-07 0905 Weekly 转写.md", "# Weekly · 转写 / Transcript\n");
    write("Apollo", "plan.md", "# Plan\n");
    engine.knowledge().refreshKnowledgeBase();
    ASSERT_TRUE(engine.trashFolder().moveToTrash("Apollo", "2025-03-07 0905 Weekly.md"));
    ASSERT_TRUE(engine.trashFolder().moveToTrash("Apollo", "plan.md"));
    engine.loadTrash();

    ASSERT_EQ(model.rowCount(), 2);
    QStringList names = column(model, Role::NameRole);
    // Sorted because the two files are deleted at the same clock time and their order is not what
    // is tested; capitals sort before small letters, so "Weekly" comes first.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Weekly", "plan"}));
    EXPECT_EQ(column(model, Role::DetailRole),
              (QStringList{"Apollo · 30 days left", "Apollo · 30 days left"}));
    // Looked up by name, as the row's position isn't fixed.
    const int record = column(model, Role::NameRole).indexOf("Weekly");
    EXPECT_TRUE(model.data(model.index(record), Role::IsRecordRole).toBool());
    EXPECT_EQ(model.data(model.index(record), Role::ObjectNameRole),
              "restore-2025-03-07 0905 Weekly.md");
    EXPECT_FALSE(QFile::exists(folder + "2025-03-07 0905 Weekly.md"));

    EXPECT_EQ(model.deleteForGoodTitle(model.data(model.index(record), Role::KeyRole).toString()),
              "Remove \"Weekly\" for good?");

    // Restoring takes the row out of the list at once, without another loadTrash(), and the record
    // is back in its folder with its transcript beside it.
    model.restore(record);
    EXPECT_EQ(column(model, Role::NameRole), QStringList{"plan"});
    EXPECT_TRUE(QFile::exists(folder + "2025-03-07 0905 Weekly.md"));
    EXPECT_TRUE(QFile::exists(folder + "transcripts/2025-03-07 0905 Weekly 转写.md"));

    model.deleteAll();
    EXPECT_EQ(model.rowCount(), 0);
    // The file must not reappear in the project: the list was emptied by deletion, not by
    // restoring.
    EXPECT_FALSE(QFile::exists(folder + "plan.md"));
}

} // namespace
} // namespace corvela

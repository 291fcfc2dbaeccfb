#include "library/screens/TrashListModel.h"

#include "TempHome.h"
#include "languages/L10n.h"
#include "session/Engine.h" // and the parts it owns

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

namespace corvela {
namespace {

using Role = TrashListModel::Role;

class TrashListModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::setLang("en");
        ASSERT_FALSE(engine.knowledge().createProject("Apollo"));
        folder = engine.knowledge().kbRoot() + "/Apollo/";
    }

    void write(const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(folder + relative).path());
        QFile file(folder + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QStringList column(int role) const {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row) {
            values << model.data(model.index(row), role).toString();
        }
        return values;
    }

    test::TempHome home;
    Engine engine{home.services()};
    QString folder;
    TrashListModel model{
        engine.trashFolder(), [this] {
            return QDateTime::fromStdTimePoint(
                std::chrono::time_point_cast<std::chrono::milliseconds>(home.clock->wall()));
        }};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TrashListModelTest, DeletedFilesWaitWithTheirDaysAndComeBack) {
    write("2025-03-07 0905 Weekly.md", "# Weekly\n");
    write("transcripts/2025-03-07 0905 Weekly 转写.md", "# Weekly · 转写 / Transcript\n");
    write("plan.md", "# Plan\n");
    engine.knowledge().refreshKnowledgeBase();
    ASSERT_TRUE(engine.trashFolder().moveToTrash("Apollo", "2025-03-07 0905 Weekly.md"));
    ASSERT_TRUE(engine.trashFolder().moveToTrash("Apollo", "plan.md"));
    engine.loadTrash();

    ASSERT_EQ(model.rowCount(), 2);
    QStringList names = column(Role::NameRole);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Weekly", "plan"}));
    EXPECT_EQ(column(Role::DetailRole),
              (QStringList{"Apollo · 30 days left", "Apollo · 30 days left"}));
    const int record = column(Role::NameRole).indexOf("Weekly");
    EXPECT_TRUE(model.data(model.index(record), Role::IsRecordRole).toBool());
    EXPECT_EQ(model.data(model.index(record), Role::ObjectNameRole),
              "restore-2025-03-07 0905 Weekly.md");
    EXPECT_FALSE(QFile::exists(folder + "2025-03-07 0905 Weekly.md"));

    model.restore(record);
    EXPECT_EQ(column(Role::NameRole), QStringList{"plan"});
    EXPECT_TRUE(QFile::exists(folder + "2025-03-07 0905 Weekly.md"));
    EXPECT_TRUE(QFile::exists(folder + "transcripts/2025-03-07 0905 Weekly 转写.md"));

    model.deleteAll();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(QFile::exists(folder + "plan.md"));
}

} // namespace
} // namespace corvela

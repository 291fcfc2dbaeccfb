#include "knowledge/KbFolders.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// A folder of `count` one-line text documents.
QString folderOf(const pelnor::test::TempDir& dir, int count) {
    const QString folder = QString::fromStdString(dir.path().string()) + "/Flood";
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/n%1.txt").arg(i, 5, 10, QChar(u'0')));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a line\n");
    }
    return folder;
}

TEST(KbFoldersScan, AFolderOverTheCapIsCutShortAndSaysSoOneAtTheCapIsNot) {
    const struct {
        int documents;
        std::size_t taken;
        bool cutShort;
    } cases[] = {
        {KbFolders::kMaxDocuments - 1, KbFolders::kMaxDocuments - 1, false},
        {KbFolders::kMaxDocuments, KbFolders::kMaxDocuments, false},
        {KbFolders::kMaxDocuments + 1, KbFolders::kMaxDocuments, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.documents);
        pelnor::test::TempDir dir;
        const KbFolders::Scan scan = KbFolders::scan(folderOf(dir, c.documents));
        EXPECT_EQ(scan.documents.size(), c.taken);
        EXPECT_EQ(scan.cutShort, c.cutShort);
        EXPECT_EQ(scan.other, 0) << "files past the cap are not counted";
    }
}

} // namespace
} // namespace corvela

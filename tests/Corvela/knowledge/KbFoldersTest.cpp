#include "knowledge/KbFolders.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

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

// The setting may be damaged or edited by hand: a date past what 64 bits of milliseconds
// hold made the reader's conversion undefined; such links do not decode,
// and every other date reads back to the millisecond.
TEST(KbFoldersLinks, DatesReadBackExactlyAndOnesNoCalendarHoldsDoNotDecode) {
    const KbFolders::Link link{
        .project = "Alpha",
        .folder = "Specs",
        .path = "/home/a/Specs",
        .bookmark = QByteArray("\x01\x02", 2),
        .syncedAt = QDateTime(QDate(2026, 5, 4), QTime(9, 30, 0, 250), QTimeZone::UTC)};
    // Seconds as a double: a date before the reference one read back a millisecond early
    // when the milliseconds were cut instead of rounded.
    KbFolders::Link early = link;
    early.syncedAt =
        QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::UTC).addMSecs(-2'173'692'314'213);
    EXPECT_EQ(KbFolders::decodeLinks(KbFolders::encodeLinks({link, early})),
              (std::vector<KbFolders::Link>{link, early}));
    for (const char* syncedAt : {"1e300", "-1e300", "1e13"}) {
        const QByteArray json = QByteArray(R"([{"project":"Alpha","folder":"Specs","path":"/a",)") +
                                R"("syncedAt":)" + syncedAt + "}]";
        EXPECT_TRUE(KbFolders::decodeLinks(json).empty()) << syncedAt;
    }
}

} // namespace
} // namespace corvela

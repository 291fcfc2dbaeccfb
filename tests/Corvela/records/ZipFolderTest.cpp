/*
 * Checks that zipFolder packs a folder into an archive below the temporary directory and refuses
 * missing sources and names that are empty or contain path steps. SetUp points TMPDIR at one
 * temporary folder and builds a small tree in another, so a test can compare the returned path and
 * the archive's contents with known values. The packing test reads the archive back through
 * ZipFile and so depends on that reader too.
 */
#include "records/ZipFolder.h"

#include "records/ZipFile.h"

#include "RecordsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvela {
namespace {

class ZipFolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApp(); }

    void SetUp() override {
        qputenv("TMPDIR", temp.path().toUtf8());
        QDir(source.path()).mkpath(QStringLiteral("Alpha/transcripts"));
        write(QStringLiteral("Alpha/2025-03-01 0930 周会.md"), "# 周会");
        write(QStringLiteral("Alpha/transcripts/2025-03-01 0930 周会 转写.json"), "{}");
        write(QStringLiteral("Alpha/.hidden"), "h");
        write(QStringLiteral("outside.txt"), "secret");
        // The first link leads to a file outside Alpha, the second to the folder that holds Alpha.
        // Following the second would reach Alpha again as Alpha/up/Alpha, without end.
        QFile::link(source.filePath(QStringLiteral("outside.txt")),
                    source.filePath(QStringLiteral("Alpha/link.txt")));
        QFile::link(source.path(), source.filePath(QStringLiteral("Alpha/up")));
    }
    void TearDown() override { qunsetenv("TMPDIR"); }

    void write(const QString& name, const QByteArray& bytes) {
        QFile file(source.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir temp;
    QTemporaryDir source;
    const QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(12, 0));
};

TEST_F(ZipFolderTest, PacksTheFolderWithoutFollowingLinks) {
    auto archive =
        zipFolder(source.filePath(QStringLiteral("Alpha")), QStringLiteral("Alpha"), now);
    ASSERT_TRUE(archive.has_value()) << archive.error().toStdString();
    EXPECT_EQ(QFileInfo(*archive).fileName(), QStringLiteral("Alpha.zip"));
    EXPECT_TRUE(QFileInfo(*archive).absolutePath().startsWith(QDir(temp.path()).canonicalPath() +
                                                              QStringLiteral("/export-")));

    QFile file(*archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    auto entries = ZipFile::entries(bytes);
    ASSERT_TRUE(entries.has_value());
    QStringList names;
    for (const auto& entry : *entries) {
        names.append(entry.name);
    }
    // Names start with the given root name, folders have no entry of their own, and the order
    // matters: '.' (0x2E) sorts before '2' (0x32), and that before 't'.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Alpha/.hidden"),
                           QStringLiteral("Alpha/2025-03-01 0930 周会.md"),
                           QStringLiteral("Alpha/transcripts/2025-03-01 0930 周会 转写.json")}));
    EXPECT_EQ(ZipFile::data(entries->at(1), bytes), QByteArray("# 周会"));
}

TEST_F(ZipFolderTest, TwoArchivesOfOneNameDoNotCollide) {
    auto first = zipFolder(source.filePath(QStringLiteral("Alpha")), QStringLiteral("Alpha"), now);
    auto second = zipFolder(source.filePath(QStringLiteral("Alpha")), QStringLiteral("Alpha"), now);
    ASSERT_TRUE(first && second);
    // Source, name and time are equal in both calls, so the difference must come from the folder
    // around Alpha.zip.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(QFile::exists(*first));
}

TEST_F(ZipFolderTest, RefusesMissingFoldersAndNamesThatLeaveTheExportFolder) {
    EXPECT_FALSE(zipFolder(source.filePath(QStringLiteral("none")), QStringLiteral("x"), now));
    for (const char* name : {"", ".", "..", "../../escape", "a/b"}) {
        EXPECT_FALSE(
            zipFolder(source.filePath(QStringLiteral("Alpha")), QString::fromLatin1(name), now))
            << name;
    }
    // From an export folder directly inside temp, "../../escape" climbs to temp and then to its
    // parent, where this looks.
    EXPECT_FALSE(QFile::exists(QDir(temp.path()).filePath(QStringLiteral("../escape.zip"))));
}

} // namespace
} // namespace corvela

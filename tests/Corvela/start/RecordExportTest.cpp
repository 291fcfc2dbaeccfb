/*
 * Covers the static helpers behind exporting a record: recognizing a record's file name, copying
 * an export to the chosen place, completing a typed name and building a mail draft. The helpers
 * are called one by one and share no state; only the copy test touches the disk, inside a
 * temporary folder, while the others work on names and paths alone.
 */
#include "records/screens/RecordExport.h"

#include "TempDir.h"

#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// A record name is a date, a space, a four-digit time, another space and then the title, which may
// be empty. A three-digit time fails, and so does the leading x, which shows that the match starts
// at the first character.
TEST(RecordExport, OnlyARecordFileNameOffersTheWholeMeeting) {
    struct Case {
        const char* name;
        bool record;
    };
    const std::vector<Case> cases{
        {"2026-03-04 0930 Weekly.md", true},
        {"2026-03-04 0930 .md", true},
        {"2026-03-04 930 Weekly.md", false},
        {"2026-03-04 0930Weekly.md", false},
        {"notes.md", false},
        {"x2026-03-04 0930 Weekly.md", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordExport::isRecordFileName(QString::fromUtf8(c.name)), c.record) << c.name;
    }
}

TEST(RecordExport, ASavedCopyReplacesWhatIsThereAndAFailureSaysWhere) {
    pelnor::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    // ASSERT_TRUE returns from the function it stands in, so it needs a lambda without a result
    // and leaves only the lambda. The QFile closes at the end of the call, so the bytes are
    // written before saveCopy reads them.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(folder + "/export.md", "new");
    // Longer than the new content on purpose: a copy that overwrote without truncating would leave
    // "new and longer".
    write(folder + "/chosen.md", "old and longer");
    ASSERT_TRUE(RecordExport::saveCopy(folder + "/export.md", folder + "/chosen.md"));
    QFile chosen(folder + "/chosen.md");
    ASSERT_TRUE(chosen.open(QIODevice::ReadOnly));
    EXPECT_EQ(chosen.readAll(), "new");

    // A path below a plain file cannot be created whatever the permissions are. The message must
    // name the folder, and the reason after the colon is left open because it comes from the
    // system.
    write(folder + "/plain", "a file, not a folder");
    const auto failed = RecordExport::saveCopy(folder + "/export.md", folder + "/plain/x.md");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text().startsWith("Could not save to " + folder + "/plain: "))
        << failed.error().text().toStdString();
}

TEST(RecordExport, ANameTypedWithoutTheFormatsExtensionIsGivenIt) {
    struct Case {
        const char* file;
        const char* chosen;
        const char* saved;
    };
    const std::vector<Case> cases{
        {"/tmp/e/2026-12-29 2306 Budget.srt", "/home/u/budget", "/home/u/budget.srt"},
        {"/tmp/e/2026-12-29 2306 Budget.srt", "/home/u/budget.srt", "/home/u/budget.srt"},
        {"/tmp/e/2026-12-29 2306 Budget.srt", "/home/u/BUDGET.SRT", "/home/u/BUDGET.SRT"},
        {"/tmp/e/2026-12-29 2306 Budget.srt", "/home/u/budget.txt", "/home/u/budget.txt.srt"},
        {"/tmp/e/2026-12-29 2306 v1.2.pdf", "/home/u/v1.2 review", "/home/u/v1.2 review.pdf"},
        {"/tmp/e/recording.m4a", "/home/u/call", "/home/u/call.m4a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordExport::savedPath(QString::fromUtf8(c.file), QString::fromUtf8(c.chosen))
                      .toStdString(),
                  c.saved);
    }
}

// The subject is the file name without folder and extension, and the attachment is a file URL.
// Both hold spaces that are encoded in the link, so they are fully decoded before comparing.
TEST(RecordExport, TheMailDraftCarriesTheFile) {
    const QUrl draft = RecordExport::mailDraft("/tmp/share-1/2026-03-04 0930 Weekly.corvela");
    EXPECT_EQ(draft.scheme(), "mailto");
    const QUrlQuery query(draft);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "2026-03-04 0930 Weekly");
    EXPECT_EQ(QUrl(query.queryItemValue("attach", QUrl::FullyDecoded)).toLocalFile(),
              "/tmp/share-1/2026-03-04 0930 Weekly.corvela");
}

} // namespace
} // namespace corvela

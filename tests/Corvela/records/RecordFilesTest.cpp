/*
 * Record names are checked as single path components, then located under a root folder together
 * with their transcript and audio companions, and project folders that lead out of that root are
 * refused.
 */
#include "records/RecordFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(RecordFiles, ANameIsOnePathComponent) {
    struct Row {
        QString name;
        bool valid;
    };
    // The length limit counts UTF-8 bytes, not characters: 会 takes three, so 86 of them make 258
    // and fail although 256 Latin letters are needed to do the same. The full-width slash is an
    // ordinary character and passes; both ASCII slashes fail.
    const Row rows[] = {
        {"2025-03-07 0905 会议.md", true},
        {"Q1／Q2：plan.md", true},
        {"a..b.md", true}, // dots inside a name are no parent folder
        {"", false},
        {".", false},
        {"..", false},
        {".trash", false},
        {"../../outside.md", false},
        {"a/b.md", false},
        {"a\\b.md", false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b.md"), false},
        {QStringLiteral("nul\001ctl"), false},
        {QStringLiteral("tab\tline\nbreak"), false},
        {QStringLiteral("del\x7f"), false},
        {QString(255, u'a'), true},
        {QString(256, u'a'), false},
        {QString(85, u'会'), true}, // 255 bytes of UTF-8
        {QString(86, u'会'), false},
    };
    for (const Row& row : rows) {
        const auto checked = RecordFiles::checkedName(row.name);
        EXPECT_EQ(checked.has_value(), row.valid) << row.name.toStdString();
        if (!checked) {
            // The error ends with the name exactly as given, control characters included.
            EXPECT_EQ(checked.error(), "invalid file name / 文件名无效: " + row.name);
        }
    }
}

TEST(RecordFiles, CompanionsFollowTheStemWithoutTheFinalMdOnly) {
    QTemporaryDir root;
    // The stem loses one .md, at the end: the inner one in "Review a.md b.md" stays, and each
    // companion's ending is added to "Review a.md b".
    const auto files =
        RecordFiles::locate(root.path(), "Weekly", "2025-03-07 0905 Review a.md b.md");
    ASSERT_TRUE(files) << files.error().toStdString();
    const QString transcripts = root.path() + "/Weekly/transcripts/";
    EXPECT_EQ(files->document, root.path() + "/Weekly/2025-03-07 0905 Review a.md b.md");
    EXPECT_EQ(files->transcript, transcripts + "2025-03-07 0905 Review a.md b 转写.md");
    EXPECT_EQ(files->json, transcripts + "2025-03-07 0905 Review a.md b 转写.json");
    EXPECT_EQ(files->audio, transcripts + "2025-03-07 0905 Review a.md b 录音.m4a");
    EXPECT_EQ(files->transcriptName, "2025-03-07 0905 Review a.md b 转写.md");
}

TEST(RecordFiles, NothingLeavesTheRoot) {
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    // The link sits inside the root but its target doesn't, so comparing path text alone would
    // accept it; the target has to be resolved.
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.path() + "/Linked"));
    ASSERT_TRUE(QDir(root.path()).mkpath("Plain/transcripts"));
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath("t"));
    // This link leads to a folder below the outside one, so matching just the top of the other
    // tree wouldn't be enough.
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/t", root.path() + "/Plain2"));
    EXPECT_FALSE(RecordFiles::locate(root.path(), "Linked", "a.md"));
    EXPECT_FALSE(RecordFiles::locate(root.path(), "..", "a.md"));
    EXPECT_FALSE(RecordFiles::locate(root.path(), "Plain", "../a.md"));
    EXPECT_FALSE(RecordFiles::locate(root.path(), "Plain2", "a.md"));
    // Shows that the refusals above come from the links and the dots, not from the root itself.
    EXPECT_TRUE(RecordFiles::locate(root.path(), "Plain", "a.md"));
    EXPECT_TRUE(RecordFiles::locate(root.path(), "New", "a.md")) << "a project made later";
}

} // namespace
} // namespace corvela

/*
 * Saves imported records into a knowledge base in a temporary folder and compares the files on
 * disk with exact texts. Each save is expected to give a Markdown document in the project's folder
 * and, under transcripts/, a readable transcript and a JSON file that share its name. The cases
 * cover a name already taken, notes and answers instead of a transcript, and a transcripts folder
 * that can't be created.
 */
#include "import/ImportedRecordFiles.h"

#include "LogLines.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "records/TranscriptFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvela {
namespace {

QString read(const QString& path) {
    QFile file(path);
    // A file that can't be opened reads as empty text, so a check that some text is absent means
    // something only beside one that finds text in the same file.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ImportedRecordFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set for each test, so a language chosen by an earlier one can't change the texts
        // compared here.
        L10n::setLang("en");
        ASSERT_TRUE(QDir(root.path()).mkpath("Apollo"));
        kb = pelnor::KnowledgeBase::create(root.path().toStdString(), "");
        ASSERT_TRUE(kb);
    }

    // The fixed start gives every file name its "2025-03-01 0930" prefix. The two lines cover both
    // layouts: speaker with translation, and neither.
    ImportedRecord record(QString title, QString notes, QString qa) const {
        return ImportedRecord{
            .project = "Apollo",
            .title = std::move(title),
            .start = QDateTime(QDate(2025, 3, 1), QTime(9, 30)),
            .end = QDateTime(QDate(2025, 3, 1), QTime(9, 40)),
            .source = "call.m4a",
            .lines = {{.t = 1.5, .speaker = "S1", .text = "Hello there", .translation = "Hola"},
                      {.t = 4, .speaker = std::nullopt, .text = "Second line", .translation = ""}},
            .notes = std::move(notes),
            .qa = std::move(qa)};
    }

    // Declared first and so destroyed last: the folder outlives the knowledge base that works in
    // it.
    QTemporaryDir root;
    std::shared_ptr<pelnor::KnowledgeBase> kb;
    test::LogLines logged;
    // Must stay below `logged`, since members are initialised in order of declaration and this one
    // calls into it.
    pelnor::LogSink log = logged.sink();
};

TEST_F(ImportedRecordFilesTest, WritesTheRecordItsTranscriptAndItsJsonUnderAFreeName) {
    ImportedRecordFiles files(kb, log);
    const auto first = files.save(record("Launch: plan/v2", "", ""));
    ASSERT_TRUE(first) << first.error().toStdString();
    // The colon and slash come back as their full-width forms; a plain slash would split the title
    // into a folder and a file.
    EXPECT_EQ(*first, "2025-03-01 0930 Launch： plan／v2.md");
    const auto second = files.save(record("Launch: plan/v2", "", ""));
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, "2025-03-01 0930 Launch： plan／v2 (2).md")
        << "an import never replaces a record";

    const QString project = root.path() + "/Apollo";
    // With neither notes nor answers the document carries the transcript itself. Its heading uses
    // the cleaned title, and the transcript's path is relative to the project folder.
    EXPECT_EQ(read(project + "/" + *first),
              "# Launch： plan／v2\n\n"
              "- 项目 / Project: Apollo\n"
              "- 时间 / Time: 2025-03-01 09:30 – 2025-03-01 09:40\n"
              "- 来源 / Source: Corvela 导入 / import · call.m4a\n"
              "- 转写 / Transcript: transcripts/2025-03-01 0930 Launch： plan／v2 转写.md\n\n"
              "## 转写 / Transcript（原文，→ 为译文 / original, → translation）\n\n"
              "S1: Hello there\n  → Hola\nSecond line\n");
    // The second save's JSON: " (2)" comes before the " 转写" suffix, so the companions keep the
    // whole stem of their document.
    const QString json =
        read(project + "/transcripts/2025-03-01 0930 Launch： plan／v2 (2) 转写.json");
    const auto saved = TranscriptRecord::fromJson(json.toUtf8());
    ASSERT_TRUE(saved) << saved.error().toStdString();
    // The number belongs to the file name alone; the stored title doesn't have it.
    EXPECT_EQ(saved->title, "Launch： plan／v2");
    EXPECT_EQ(saved->lines.size(), 2u);
    EXPECT_EQ(saved->lines[0].speaker, "S1");
    // Empty notes are read back as no value, not as an empty string.
    EXPECT_FALSE(saved->notes);
    EXPECT_FALSE(saved->audioSpans);
    EXPECT_TRUE(read(project + "/transcripts/2025-03-01 0930 Launch： plan／v2 转写.md")
                    .contains("Hello there"));
    EXPECT_TRUE(logged.lines().isEmpty()) << logged.lines().join('\n').toStdString();
}

TEST_F(ImportedRecordFilesTest, NotesAndAnswersTakeThePlaceOfTheTranscriptSection) {
    ImportedRecordFiles files(kb, log);
    const QString qa = "## 问答 / Q&A\n\n### Who?\n\nAna.\n\n";
    // A title of nothing but whitespace falls back to a default, and "  - shipped\n" is trimmed to
    // "- shipped" under its heading.
    const auto both = files.save(record("  \n ", "  - shipped\n", qa));
    ASSERT_TRUE(both);
    EXPECT_EQ(*both, "2025-03-01 0930 Imported recording.md") << "a blank title";
    const QString text = read(root.path() + "/Apollo/" + *both);
    EXPECT_TRUE(text.endsWith("\n\n## 笔记 / Notes\n\n- shipped\n\n" + qa)) << text.toStdString();
    EXPECT_FALSE(text.contains("## 转写 / Transcript"));
    const auto saved = TranscriptRecord::fromJson(
        read(root.path() + "/Apollo/transcripts/2025-03-01 0930 Imported recording 转写.json")
            .toUtf8());
    ASSERT_TRUE(saved);
    // The JSON keeps notes and answers as one text, the same that ends the document.
    EXPECT_EQ(saved->notes, "## 笔记 / Notes\n\n- shipped\n\n" + qa);

    const auto answersOnly = files.save(record("Only answers", "", qa));
    ASSERT_TRUE(answersOnly);
    EXPECT_TRUE(read(root.path() + "/Apollo/" + *answersOnly).endsWith("\n\n" + qa));
}

TEST_F(ImportedRecordFilesTest, ACompanionThatCannotBeWrittenFailsTheSaveAndKeepsTheDocument) {
    // An ordinary file holding the folder's name makes creating the folder fail whatever rights
    // the test runs with, which removed write permission wouldn't do for root.
    QFile blocker(root.path() + "/Apollo/transcripts");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the folder should be";
    blocker.close();
    ImportedRecordFiles files(kb, log);
    const auto saved = files.save(record("Blocked", "", ""));
    ASSERT_FALSE(saved) << "a record without its transcript is not saved whole";
    // With the system's reason.
    EXPECT_TRUE(saved.error().contains("cannot create") &&
                saved.error().endsWith(": Not a directory"))
        << saved.error().toStdString();
    // Found by pattern, because a failed save returns the error instead of the file name.
    EXPECT_FALSE(QDir(root.path() + "/Apollo").entryList({"*Blocked*.md"}, QDir::Files).isEmpty());
    ASSERT_EQ(logged.lines().size(), 1);
    EXPECT_TRUE(logged.lines()[0].startsWith("W [kb] transcript not written: "));
}

} // namespace
} // namespace corvela

/*
 * Record documents are treated as Markdown text with a head, notes, answers and a transcript, and
 * the tests compare the exact text after one part is written or replaced. The answers' section is
 * first built from QaItem values, whose sources and time form a footer. Its text then goes into
 * the functions that rewrite a record, which differ in what they keep: final notes drop an
 * embedded transcript, while rebuilt notes keep it last. Blank lines between sections are part of
 * each expected text. Titles, file names and the stamp at the start of a name are checked on their
 * own.
 */
#include "records/RecordSections.h"
#include "records/RecordMarkdown.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvela {
namespace {

// With the defaults an item has no sources and the time 0, which counts as no time, so its answer
// gets no footer.
pelnor::QaItem item(std::string question, std::string answer, bool fromKb,
                    std::vector<pelnor::Passage> sources = {}, double askedAt = 0) {
    pelnor::QaItem made;
    made.question = std::move(question);
    made.answer = std::move(answer);
    made.fromKb = fromKb;
    made.sources = std::move(sources);
    made.askedAt = askedAt;
    return made;
}

TEST(RecordSectionsTest, QaSectionHoldsTheAnsweredQuestionsOnly) {
    EXPECT_EQ(RecordSections::qaSectionMarkdown({}), "");
    EXPECT_EQ(RecordSections::qaSectionMarkdown({item("Who?", " \t ", true)}), "")
        << "blank answers give no section";
    EXPECT_EQ(RecordSections::qaSectionMarkdown({item("When is the launch?", "  In May.\n", true)}),
              "## 问答 / Q&A\n\n### When is the launch?\n\nIn May.\n\n");

    // The date is built in local time and the footer must show 09:30:05 again, so the test holds
    // in whichever time zone it runs. The link carries the same moment as whole seconds since the
    // epoch.
    const double asked = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 5)).toSecsSinceEpoch();
    // The unanswered item disappears without leaving a gap. The footer uses a middle dot between
    // sources, so the one inside "Team · roles" is removed to keep it from looking like a
    // separator. The source without a file is shown as the meeting itself, with no path.
    const QString section = RecordSections::qaSectionMarkdown(
        {item("Budget?", "Ten.", false), item("Unanswered?", "", true),
         item("Owner?", "Ana.", true,
              {{.file = "plan.md", .project = "Apollo", .heading = "Team · roles"},
               {.file = "", .project = "本次会议", .heading = ""}},
              asked)});
    EXPECT_EQ(
        section,
        QString(
            "## 问答 / Q&A\n\n"
            "### Budget?\n\nTen.\n\n（非知识库，常识回答 / general answer, not from the KB）\n\n"
            "### Owner?\n\nAna.\n\n*[09:30:05](pelnor://t/%1) · 来源 / Sources: [1] "
            "Apollo/plan.md › Team roles · [2] 本次会议 / this meeting*\n\n")
            .arg(static_cast<qint64>(asked)));
}

TEST(RecordSectionsTest, TitlesBecomeStoredTitlesAndFileNames) {
    // A stored title keeps its slashes and colons as full-width forms, which are allowed in file
    // names.
    EXPECT_EQ(RecordSections::collapseWhitespace("Q1 / Q2: plan"), "Q1 ／ Q2： plan");
    EXPECT_EQ(RecordSections::collapseWhitespace(" Weekly\nsync\r\n  notes \t"),
              "Weekly sync notes");
    EXPECT_EQ(RecordSections::collapseWhitespace("a\\b"), "a＼b");
    // Here the ASCII characters become blanks instead, while the full-width ones below pass
    // unchanged, so a title already stored keeps its look as a file name.
    EXPECT_EQ(RecordSections::safeFileName(" 2025-03-01 0930 a:b/c\\d\ne.md "),
              "2025-03-01 0930 a b c d e.md");
    EXPECT_EQ(RecordSections::safeFileName("Q1 ／ Q2： plan"), "Q1 ／ Q2： plan");
}

TEST(RecordMarkdownTest, AnswerFooterNeedsATimeOrASource) {
    // Zero and negative times both mean that no time is known, so the second footer has a source
    // but no link. Without a heading the › is left out too.
    EXPECT_EQ(RecordMarkdown::answerFooter({}, 0), "");
    EXPECT_EQ(RecordMarkdown::answerFooter({{"Apollo", "a.md", ""}}, -1),
              "*来源 / Sources: [1] Apollo/a.md*");
}

TEST(RecordSectionsTest, FinalNotesReplaceEverythingAfterTheHeaderLines) {
    const QString head =
        "# Plan\n\n- 项目 / Project: Weekly\n- 转写 / Transcript: transcripts/a 转写.md\n";
    const QString qa = "## 问答 / Q&A\n\n### Why?\n\nBecause.\n";
    const QString transcript =
        "## 转写 / Transcript（原文，→ 为译文 / original, → translation）\n\nA: hi\n";
    struct Row {
        const char* what;
        QString record;
        // No value keeps the answers already in the record; a value takes their place.
        std::optional<QString> qa;
        QString expected;
    };
    const Row rows[] = {
        {"the embedded transcript goes", head + "\n" + transcript, std::nullopt,
         head + "\n## 笔记 / Notes\n\nFinal.\n"},
        {"the saved Q&A stays after the notes", head + "\n## 笔记 / Notes\n\nold\n\n" + qa,
         std::nullopt, head + "\n## 笔记 / Notes\n\nFinal.\n\n" + qa},
        {"new answers replace the saved ones", head + "\n" + qa,
         QString("## 问答 / Q&A\n\n### New?\n\nYes.\n\n"),
         head + "\n## 笔记 / Notes\n\nFinal.\n\n## 问答 / Q&A\n\n### New?\n\nYes.\n"},
    };
    for (const Row& row : rows) {
        // The notes arrive with stray blanks and line breaks and are trimmed before they go under
        // their heading. In each row the result ends in exactly one line break, even where the new
        // answers bring two.
        EXPECT_EQ(RecordSections::replacingNotesSection(row.record, "\n Final. \n", row.qa),
                  row.expected)
            << row.what;
    }
}

TEST(RecordSectionsTest, AnswersAloneGoInPlaceOfTheOldOnesOrBeforeTheTranscript) {
    const QString head = "# Plan\n\n- 项目 / Project: Weekly\n\n";
    const QString qa = "## 问答 / Q&A\n\n### New?\n\nYes.\n\n";
    const QString transcript = "## 转写 / Transcript（原文）\n\nA: hi\n";
    // The head already ends in a blank line and the insertion adds another, hence three line
    // breaks in a row here. Replacing an old section, as in the next check, adds none.
    EXPECT_EQ(RecordSections::replacingQaSection(head + transcript, qa),
              "# Plan\n\n- 项目 / Project: Weekly\n\n\n" + qa.trimmed() + "\n\n" + transcript);
    EXPECT_EQ(RecordSections::replacingQaSection(
                  head + "## 问答 / Q&A\n\n### Old?\n\nNo.\n\n" + transcript, qa),
              head + qa.trimmed() + "\n\n" + transcript);
    // With neither old answers nor a transcript to go by, the section is added at the end of the
    // record.
    EXPECT_EQ(RecordSections::replacingQaSection(head + "## 笔记 / Notes\n\nn\n", qa),
              head + "## 笔记 / Notes\n\nn\n\n" + qa.trimmed() + "\n");
}

TEST(RecordSectionsTest, RebuiltNotesKeepTheHeadTheAnswersAndTheTranscriptLast) {
    // Unlike the heads in the tests above, this one ends without a line break, so the rows add
    // their own.
    const QString head = "# Plan\n\n- 项目 / Project: Weekly\n- 时间 / Time: 2025-03-01 09:30 – "
                         "10:15\n- 转写 / Transcript: transcripts/2025-03-01 0930 Plan 转写.md";
    const QString notes = "## 笔记 / Notes\n\nold notes\n";
    const QString qa = "## 问答 / Q&A\n\n### Why?\n\nBecause.\n\n";
    const QString transcript = "\n## 转写 / Transcript（原文，→ 为译文 / original, → "
                               "translation）\n\nA: hi\n  → 嗨\n";
    // A heading the rebuild doesn't know: its section is dropped, although the answers that follow
    // it are kept.
    const QString added = "\n## My own section\n\nkept by nobody\n";
    struct Row {
        const char* what;
        QString record;
        // Three states matter: no value keeps the old answers, a filled section replaces them, and
        // an empty one removes them.
        std::optional<QString> qa;
        QString expected;
    };
    const Row rows[] = {
        {"a head alone gets the notes and nothing more", head + "\n", std::nullopt,
         head + "\n\n## 笔记 / Notes\n\nNew notes.\n"},
        {"the old answers stay, without the transcript, and the transcript stays last",
         head + "\n\n" + notes + "\n" + qa + transcript, std::nullopt,
         head + "\n\n## 笔记 / Notes\n\nNew notes.\n\n## 问答 / Q&A\n\n### Why?\n\nBecause.\n" +
             transcript},
        {"new answers replace the old ones", head + "\n\n" + notes + "\n" + qa + transcript,
         QString("## 问答 / Q&A\n\n### New?\n\nYes.\n\n"),
         head + "\n\n## 笔记 / Notes\n\nNew notes.\n\n## 问答 / Q&A\n\n### New?\n\nYes.\n" +
             transcript},
        {"an empty section given leaves the record without answers", head + "\n\n" + qa, QString(),
         head + "\n\n## 笔记 / Notes\n\nNew notes.\n"},
        {"a section the user added goes", head + "\n\n" + notes + added + "\n" + qa, std::nullopt,
         head + "\n\n## 笔记 / Notes\n\nNew notes.\n\n## 问答 / Q&A\n\n### Why?\n\nBecause.\n"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RecordSections::rebuildRecordNotes(row.record, " \nNew notes.\n\n", row.qa),
                  row.expected)
            << row.what;
    }
}

TEST(RecordSectionsTest, TheStampPrefixIsTheDateTimeAndItsBlank) {
    struct Row {
        QString name;
        QString prefix;
    };
    // The prefix is 16 characters: ten for the date, a blank, four digits of time and one more
    // blank. A second blank belongs to the title. Without a blank after the time, with a
    // three-digit time, or with the stamp further into the name, the result is empty.
    const Row rows[] = {
        {"2024-05-06 0930 Weekly sync.md", "2024-05-06 0930 "},
        {"2024-05-06 0930  two blanks.md", "2024-05-06 0930 "},
        {"2024-05-06 0930.md", ""},
        {"2024-05-06 930 short.md", ""},
        {"Notes 2024-05-06 0930 x.md", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RecordSections::recordStampPrefix(row.name), row.prefix)
            << row.name.toStdString();
    }
}

} // namespace
} // namespace corvela

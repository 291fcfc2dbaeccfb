/*
 * Checks how a record's Markdown is cut into header, Q&A and transcript by its headings, and how a
 * preview is put together again around new notes. header() and qaSection() supply the outer parts
 * that preview() joins, so the sample record is first cut and then rebuilt. Counts and the
 * companion transcript's name are tested on short literals.
 */
#include "knowledge/NotesPreview.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

const QString kRecord =
    QString::fromUtf8("# Weekly\n\n- Time: 09:30\n\n## 笔记 / Notes\n\nold notes\n\n"
                      "## 问答 / Q&A\n\n### Who?\nAnna\n\n### When?\nMay\n\n"
                      "## 转写 / Transcript\n\n[00:01] A: hello\n");

// The header ends before the first line break followed by "## ". In the sample one of the two
// breaks after the time is therefore kept, while "# T\n## " leaves just "# T".
TEST(NotesPreview, TheHeaderAndTheQaSectionAreCutAtTheirHeadings) {
    const struct {
        QString record;
        QString header;
        QString qa;
    } cases[] = {
        {kRecord, "# Weekly\n\n- Time: 09:30\n",
         QString::fromUtf8("## 问答 / Q&A\n\n### Who?\nAnna\n\n### When?\nMay\n")},
        // No "\n## " at all: the whole text is the header.
        {"just some text\n", "just some text\n", ""},
        // Q&A last: it runs to the end.
        {QString::fromUtf8("# T\n## 问答 / Q&A\n### Q\nA"), "# T",
         QString::fromUtf8("## 问答 / Q&A\n### Q\nA")},
        // A transcript heading before the Q&A does not cut it.
        {QString::fromUtf8("# T\n## 转写 / Transcript\nx\n## 问答 / Q&A\ny"), "# T",
         QString::fromUtf8("## 问答 / Q&A\ny")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NotesPreview::header(c.record), c.header) << c.record.toStdString();
        EXPECT_EQ(NotesPreview::qaSection(c.record), c.qa) << c.record.toStdString();
    }
}

// Blank space around the given header is trimmed, so the gap before the notes is one empty line
// however the header ended.
TEST(NotesPreview, ThePreviewKeepsHeaderAndQaAroundTheNewNotes) {
    EXPECT_EQ(NotesPreview::preview(NotesPreview::header(kRecord), "new notes",
                                    NotesPreview::qaSection(kRecord)),
              QString::fromUtf8("# Weekly\n\n- Time: 09:30\n\n## 笔记 / Notes\n\nnew notes\n\n"
                                "## 问答 / Q&A\n\n### Who?\nAnna\n\n### When?\nMay\n"));
    // Without a Q&A section: no trailing line break.
    EXPECT_EQ(NotesPreview::preview("  # T\n\n", "n", ""),
              QString::fromUtf8("# T\n\n## 笔记 / Notes\n\nn"));
}

TEST(NotesPreview, TheNoticeCountsNotesCharactersAndQaItems) {
    const QString record =
        QString::fromUtf8("# T\n\n## 笔记 / Notes\n要点👍🏽\n\n### One\n### Two");
    // "\n要点👍🏽\n\n### One\n### Two": the emoji with its modifier is one character.
    EXPECT_EQ(NotesPreview::notesLength(record), 1 + 3 + 2 + 7 + 1 + 7);
    EXPECT_EQ(NotesPreview::qaItems(record), 2);
    EXPECT_EQ(NotesPreview::notesLength("abc"), 3);
    EXPECT_EQ(NotesPreview::qaItems("### at the start\n"), 0);
}

TEST(NotesPreview, ARecordsCompanionTranscriptAndItsInlineTranscript) {
    EXPECT_EQ(NotesPreview::companionTranscript("2024-03-05 0930 Weekly.md"),
              QString::fromUtf8("transcripts/2024-03-05 0930 Weekly 转写.md"));
    // Each .md is replaced, not just the extension at the end.
    EXPECT_EQ(NotesPreview::companionTranscript("a.md.md"),
              QString::fromUtf8("transcripts/a 转写.md 转写.md"));
    EXPECT_TRUE(NotesPreview::hasTranscriptSection(kRecord));
    EXPECT_FALSE(NotesPreview::hasTranscriptSection("## Transcript"));
}

} // namespace
} // namespace corvela

/*
 * Checks how a corrected word or a renamed speaker is carried through texts, notes and transcript
 * lines, and how Markdown is reduced to plain text. The string functions are tested with tables of
 * input and expected output. The functions that change a record are run several times on the same
 * record, so the later counts depend on the earlier changes.
 */
#include "records/RecordWords.h"
#include "records/RecordMarkdown.h"
#include "records/RecordSpeakerScope.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

struct WordCase {
    const char* wrong;
    const char* right;
    const char* text;
    const char* expected;
};

// Matching ignores case and takes the new spelling as given. Letters next to the word block a
// match, but Chinese characters do not, so "colour中文colour" changes twice. A match that already
// starts the right spelling stays: in "学习学" only the last character grows. That guard looks
// forward only, which is why "set" in "data set" is still replaced. The dot in "a.b" is literal,
// and an empty word changes nothing.
TEST(RecordWordsTest, ReplacesWholeWordsAndLeavesTheRightSpelling) {
    const WordCase cases[] = {
        {"colour", "color", "COLOUR's value", "color's value"},
        {"colour", "color", "colours and mycolour", "colours and mycolour"},
        {"colour", "color", "colour中文colour", "color中文color"},
        {"data", "data set", "data is", "data set is"},
        {"data", "data set", "data set is", "data set is"},
        {"set", "data set", "data set", "data data set"},
        {"深度雪洗", "深度学习", "我们讨论深度雪洗和深度雪洗模型",
         "我们讨论深度学习和深度学习模型"},
        {"学", "学习", "学习学", "学习学习"},
        {"a.b", "ab", "a.b and axb", "ab and axb"},
        {"", "x", "text", "text"},
        {"same", "same", "same", "same"},
    };
    for (const WordCase& row : cases) {
        const QString once =
            RecordWords::replacingWord(QString::fromUtf8(row.wrong), QString::fromUtf8(row.right),
                                       QString::fromUtf8(row.text));
        EXPECT_EQ(once, QString::fromUtf8(row.expected)) << row.wrong << " in " << row.text;
    }
    // The same correction a second time changes nothing more.
    const QString twice = RecordWords::replacingWord(
        "data", "data set", RecordWords::replacingWord("data", "data set", "data is data"));
    EXPECT_EQ(twice, u"data set is data set");
}

// A link's label is corrected like other text, but its target is not, since a changed "colour.md"
// would no longer lead to the file.
TEST(RecordWordsTest, LinkTargetsKeepTheirText) {
    const QString notes =
        "- colour chart [colour 00:01:05](pelnor://t/1700000065) see [file](colour.md)";
    EXPECT_EQ(RecordWords::replacingWordOutsideLinks("colour", "color", notes),
              u"- color chart [color 00:01:05](pelnor://t/1700000065) see [file](colour.md)");
}

// The result counts lines, not replacements: the last line changes in both text and translation
// but adds one, giving 3. An empty translation is no change.
TEST(RecordWordsTest, CountsTheLinesWhoseTextOrTranslationChanged) {
    TranscriptRecord record;
    record.lines = {{.text = "the colour"},
                    {.text = "nothing", .translation = QString("colour")},
                    {.text = "nothing", .translation = QString()},
                    {.text = "colour", .translation = QString("colour")}};
    EXPECT_EQ(RecordWords::replaceWord(record, "colour", "color"), 3);
    EXPECT_EQ(record.lines[0].text, u"the color");
    EXPECT_EQ(record.lines[1].translation, u"color");
    EXPECT_EQ(record.lines[3].text, u"color");
    EXPECT_EQ(RecordWords::replaceWord(record, "colour", "color"), 0);
}

// A digit after the name blocks the match just as a letter does, so "Ann2" stays, and a name of
// one letter is not replaced at all. "$1" and "\1" are plain text on both sides, not pattern or
// group references.
TEST(RecordWordsTest, SpeakerNamesAreRenamedAsWholeWords) {
    const WordCase cases[] = {
        {"Ann", "Bea", "Ann said: Anna and Ann.", "Bea said: Anna and Bea."},
        {"Ann", "Bea", "xAnn Ann2", "xAnn Ann2"},
        {"王伟", "李娜", "王伟说王伟们", "李娜说李娜们"},
        {"A", "B", "A and A", "A and A"},
        {"S1", "S1", "S1", "S1"},
        {"Dr. $1", "Bea\\1", "Dr. $1 spoke", "Bea\\1 spoke"},
    };
    for (const WordCase& row : cases) {
        EXPECT_EQ(RecordWords::replacingSpeakerName(QString::fromUtf8(row.wrong),
                                                    QString::fromUtf8(row.right),
                                                    QString::fromUtf8(row.text)),
                  QString::fromUtf8(row.expected))
            << row.text;
    }
}

TEST(RecordWordsTest, SpeakerScopes) {
    TranscriptRecord record;
    record.lines = {{.speaker = QString("Ann"), .text = "1"},
                    {.text = "2"},
                    {.speaker = QString("Bea"), .text = "3"},
                    {.speaker = QString("Ann"), .text = "4"}};
    // A range past the last line changes the lines that exist; one already named is not
    // counted.
    EXPECT_EQ(RecordSpeakerScope::lines(1, 9).apply("Bea", record), 2);
    EXPECT_EQ(record.lines[1].speaker, u"Bea");
    EXPECT_EQ(record.lines[3].speaker, u"Bea");
    EXPECT_EQ(RecordSpeakerScope::everyLine("Ann").apply("Cy", record), 1);
    EXPECT_EQ(record.lines[0].speaker, u"Cy");
    EXPECT_EQ(RecordSpeakerScope::everyLine("Bea").apply("Bea", record), 0);
    EXPECT_EQ(RecordSpeakerScope::lines(-3, -1).apply("Cy", record), 0);
}

// Times vanish with their link, brackets or range, while other links keep their label. The gap
// left behind shrinks to one blank.
TEST(RecordWordsTest, CleanLineKeepsPlainText) {
    const std::pair<QString, QString> cases[] = {
        {"**Budget** agreed [00:12:30](pelnor://t/1700000750)", "Budget agreed"},
        {"Launch (00:01:02, 00:03:04) in `May`", "Launch in May"},
        {"Call 09:30–10:00 with __Ann__", "Call with Ann"},
        {"see [the plan](plan.md)  now", "see the plan now"},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(RecordMarkdown::cleanLine(line), expected) << line.toStdString();
    }
}

} // namespace
} // namespace corvela

/*
 * Checks the Markdown form of a transcript in both directions: markdown() writes a record, parse()
 * reads a file back into lines, and textLines() gives plain lines with speaker prefixes. Most
 * tests build a record with meeting() or a text by hand and compare the full result, including
 * what is lost on the way. Clock times are computed from the record's start, so the tests rely on
 * the fixed local zone, and headings without a speaker depend on the interface language.
 */
#include "records/TranscriptFile.h"

#include "languages/L10n.h"

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Line = TranscriptRecord::Line;

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// The start at 09:30 is the base for the clock times expected below: a line at 5 is headed
// 09:30:05, one at 130 is headed 09:32:10.
TranscriptRecord meeting(std::vector<Line> lines) {
    TranscriptRecord record;
    record.title = QStringLiteral("周会");
    record.project = QStringLiteral("Alpha");
    record.start = local(2025, 3, 1, 9, 30);
    record.end = local(2025, 3, 1, 10, 15);
    record.lines = std::move(lines);
    return record;
}

class TranscriptFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApp(); }
    // The language is shared by the whole process and one test switches it to Chinese, so it is
    // set again before each test.
    void SetUp() override { L10n::setLang(QStringLiteral("en")); }
};

// The line at 60 follows the same speaker after 55 seconds and gets no heading; the one at 200
// comes 130 seconds after the last and does. A change to no speaker also starts a heading, with
// the general word "Speech". An empty translation writes no quote line. The two blanks after a
// heading are Markdown's hard line break.
TEST_F(TranscriptFileTest, WritesHeadingsOnSpeakerChangesAndLongGaps) {
    TranscriptRecord record = meeting({
        Line{.t = 5,
             .speaker = QStringLiteral("A"),
             .text = QStringLiteral("one"),
             .translation = QStringLiteral("一")},
        Line{.t = 60, .speaker = QStringLiteral("A"), .text = QStringLiteral("two")},
        Line{.t = 70,
             .speaker = QStringLiteral("B"),
             .text = QStringLiteral("three"),
             .translation = QString()},
        Line{.t = 200, .speaker = QStringLiteral("B"), .text = QStringLiteral("four")},
        Line{.t = 210, .text = QStringLiteral("five")},
        Line{.t = 300, .text = QStringLiteral("six")}, // exactly 90 s: no heading
    });
    record.location = QStringLiteral("Room 1");
    EXPECT_EQ(TranscriptFile::markdown(record).toStdString(),
              "# 周会 · 转写 / Transcript\n\n"
              "- 时间 / Time: 2025-03-01 09:30 – 10:15\n"
              "- 项目 / Project: Alpha\n"
              "- 地点 / Location: Room 1\n"
              "\n"
              "**A** · 09:30:05  \none\n> 一\n\n"
              "two\n\n"
              "**B** · 09:31:10  \nthree\n\n"
              "**B** · 09:33:20  \nfour\n\n"
              "**Speech** · 09:33:30  \nfive\n\n"
              "six\n\n");
}

// Without times the heading is the bold name alone, and the separator dot goes too.
TEST_F(TranscriptFileTest, AnUntimedRecordHasHeadingsWithoutTimes) {
    TranscriptRecord record =
        meeting({Line{.speaker = QStringLiteral("A"), .text = QStringLiteral("x")},
                 Line{.text = QStringLiteral("y")}});
    EXPECT_TRUE(TranscriptFile::markdown(record).endsWith(
        QStringLiteral("\n\n**A**  \nx\n\n**Speech**  \ny\n\n")));
}

// Only headings carry a time, so the second line, at 8, comes back as 5, and the value 129 given
// to the third line is not written at all. The Chinese word for a heading without a speaker must
// be read back as no speaker, not as a person's name.
TEST_F(TranscriptFileTest, RoundTripsTextsSpeakersAndTranslations) {
    TranscriptRecord record = meeting({
        Line{.t = 5,
             .speaker = QStringLiteral("王 小明"),
             .text = QStringLiteral("早上好"),
             .translation = QStringLiteral("Good morning")},
        Line{.t = 8,
             .speaker = QStringLiteral("王 小明"),
             .text = QStringLiteral("https://x.y/a: b")},
        Line{.t = 130, .text = QStringLiteral("no speaker"), .s = 129},
        Line{.t = 140, .speaker = QStringLiteral("B"), .text = QStringLiteral("last")},
    });
    L10n::setLang(QStringLiteral("zh"));
    const QString written = TranscriptFile::markdown(record);
    EXPECT_TRUE(written.contains(QStringLiteral("**发言** · 09:32:10")));
    // A copy saved with Windows line ends reads the same.
    for (const QString& lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
        // replace() changes the string in place, so a copy is taken to leave the written text
        // intact for the next pass.
        const QString file = QString(written).replace(QLatin1Char('\n'), lineEnd);
        auto lines = TranscriptFile::parse(file, record.start);
        ASSERT_EQ(lines.size(), record.lines.size());
        const double times[] = {5, 5, 130, 140}; // the heading above each line
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, record.lines[i].text) << i;
            EXPECT_EQ(lines[i].speaker, record.lines[i].speaker) << i;
            EXPECT_EQ(lines[i].translation, record.lines[i].translation) << i;
            EXPECT_EQ(lines[i].t, times[i]) << i;
            EXPECT_FALSE(lines[i].s) << i;
        }
        // The speaker is put before the text line by line; a line without one stands alone, with
        // no general word.
        EXPECT_EQ(TranscriptFile::textLines(file),
                  (QStringList{QStringLiteral("王 小明: 早上好"),
                               QStringLiteral("王 小明: https://x.y/a: b"),
                               QStringLiteral("no speaker"), QStringLiteral("B: last")}));
    }
}

// A heading holds only a time of day, so the date must be inferred. With a start at 23:50, 00:05
// is taken as the next day and gives 900 seconds, while 23:45 lies just before the start and gives
// 0 instead of almost a day. Blanks around the dot are optional.
TEST_F(TranscriptFileTest, HeadingTimesCountFromTheStartAcrossMidnight) {
    const QDateTime start = local(2025, 3, 1, 23, 50);
    struct Case {
        const char* heading;
        double t;
    } cases[] = {
        {"**A** · 00:05:00", 900}, // the next day
        {"**A** · 23:45:00", 0},   // a few minutes before the start
        {"**A** · 23:50:30", 30},  {"**A**·23:59:59   ", 599},
        {"**A** · ٢٣:٥١:٠٠", 60}, // any decimal digits
    };
    for (const auto& c : cases) {
        auto lines =
            TranscriptFile::parse(QString::fromUtf8(c.heading) + QStringLiteral("\ntext\n"), start);
        ASSERT_EQ(lines.size(), 1u) << c.heading;
        EXPECT_EQ(lines[0].t, c.t) << c.heading;
        EXPECT_EQ(lines[0].speaker, QStringLiteral("A")) << c.heading;
    }
    // Without a start there is nothing to count from, so the heading's time gives 0.
    auto unstarted = TranscriptFile::parse(QStringLiteral("**A** · 00:05:00\ntext"), std::nullopt);
    EXPECT_EQ(unstarted.at(0).t, 0);
}

// Header lines and translations that come before any spoken line are dropped. A short name before
// a colon becomes the speaker of that line only; a long sentence or a URL scheme does not.
// Translations may begin with ">" or an arrow, after ASCII or ideographic blanks. The dropped "#"
// line does not part the list line from its translation. "Sprache" counts as a heading without a
// speaker although the language is English, and having no time of its own it keeps the 10 from the
// heading before it.
TEST_F(TranscriptFileTest, ReadsTheLenientForms) {
    const QString text = QStringLiteral("# Title · 转写 / Transcript\n"
                                        "- 时间 / Time: 2025-03-01 09:30 – 10:15\n"
                                        "> stray translation\n"
                                        "  → stray arrow\n"
                                        "**Speech** · 09:30:10  \n"
                                        "Alice: a word before the colon\n"
                                        "this sentence is far too long to be a name: so it stays\n"
                                        "http://example.org: kept whole\n"
                                        "  → arrow translation\n"
                                        "plain\n"
                                        "　→ ideographic arrow\n"
                                        "- a list line after the header\n"
                                        "# a heading is dropped\n"
                                        "   > quoted translation  \n"
                                        "**Sprache**\n"
                                        "after\n");
    auto lines = TranscriptFile::parse(text, local(2025, 3, 1, 9, 30));
    struct Expected {
        std::optional<QString> speaker;
        QString text;
        std::optional<QString> translation;
    } expected[] = {
        {QStringLiteral("Alice"), QStringLiteral("a word before the colon"), std::nullopt},
        {std::nullopt, QStringLiteral("this sentence is far too long to be a name: so it stays"),
         std::nullopt},
        {std::nullopt, QStringLiteral("http://example.org: kept whole"),
         QStringLiteral("arrow translation")},
        {std::nullopt, QStringLiteral("plain"), QStringLiteral("ideographic arrow")},
        {std::nullopt, QStringLiteral("- a list line after the header"),
         QStringLiteral("quoted translation")},
        {std::nullopt, QStringLiteral("after"), std::nullopt},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].speaker, expected[i].speaker) << i;
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
        EXPECT_EQ(lines[i].translation, expected[i].translation) << i;
        EXPECT_EQ(lines[i].t, 10) << i;
    }
}

// Texts are written without escaping, so their first characters are read as markup. "> quoted"
// becomes the translation of "first" and "# hash" is dropped as a heading, which leaves one line
// of three.
TEST_F(TranscriptFileTest, TextsThatLookLikeMarkupDoNotSurviveTheRoundTrip) {
    TranscriptRecord record =
        meeting({Line{.t = 1, .speaker = QStringLiteral("A"), .text = QStringLiteral("first")},
                 Line{.t = 2, .speaker = QStringLiteral("A"), .text = QStringLiteral("> quoted")},
                 Line{.t = 3, .speaker = QStringLiteral("A"), .text = QStringLiteral("# hash")}});
    auto lines = TranscriptFile::parse(TranscriptFile::markdown(record), record.start);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].translation, QStringLiteral("quoted"));
}

// Only the ".md" at the very end is removed; the one inside "README.md" belongs to the title. A
// name without the ending is returned unchanged. Both transcript files share the record's name and
// differ in their extension.
TEST(TranscriptFileNames, CompanionsOfARecordDocument) {
    QString name =
        TranscriptFile::recordName(QStringLiteral("2025-03-01 0930 Review README.md notes.md"));
    EXPECT_EQ(name, QStringLiteral("2025-03-01 0930 Review README.md notes"));
    EXPECT_EQ(TranscriptFile::markdownFileName(name), name + QStringLiteral(" 转写.md"));
    EXPECT_EQ(TranscriptFile::jsonFileName(name), name + QStringLiteral(" 转写.json"));
    EXPECT_EQ(TranscriptFile::recordName(QStringLiteral("plain")), QStringLiteral("plain"));
}

} // namespace
} // namespace corvela

/*
 * Pins how a transcript and its Markdown notes become an outline and a list of questions whose
 * entries point at transcript lines by index. Whole documents are built first from a saved weekly
 * record, then the static steps are tried one at a time: parsing and cleaning lines, finding cited
 * moments, and tying text to lines. An entry with a cited moment is tied by time, one without by
 * shared keywords. Expected epoch seconds are clock times at UTC+8, so 1741309512 is 09:05:12 on
 * 2025-03-07.
 */
#include "library/RecordDocument.h"

#include "records/SavedRecord.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvela {
namespace {

const QString kWeekly = QStringLiteral(PELNOR_LIBRARY_KB "/Weekly/");
const QString kWeeklyRecord = QStringLiteral("2025-03-07 0905 Weekly plan");

class RecordDocumentTest : public ::testing::Test {
protected:
    static TranscriptRecord weeklyRecord() {
        const auto record = SavedRecord::readJson(kWeekly + "transcripts/" + kWeeklyRecord +
                                                  QStringLiteral(" 转写.json"));
        // ASSERT_TRUE can't stand here, because it returns without a value. A failed read is
        // reported, and the empty record that follows then stops the first test at its line count.
        EXPECT_TRUE(record.has_value());
        return record.value_or(TranscriptRecord{});
    }

    // Lines at the given times (seconds), each with its text, from 09:05 local.
    static TranscriptRecord timed(std::initializer_list<std::pair<double, const char*>> lines) {
        TranscriptRecord record;
        record.start = QDateTime(QDate(2025, 3, 7), QTime(9, 5));
        for (const auto& [t, text] : lines) {
            record.lines.push_back({.t = t,
                                    .speaker = {},
                                    .text = QString::fromUtf8(text),
                                    .translation = {},
                                    .s = {}});
        }
        return record;
    }

    static QDateTime at(const TranscriptRecord& record, double seconds) {
        // Milliseconds keep half seconds exact: 155.5 becomes 155500, which the case of two
        // equally distant lines depends on.
        return record.start.addMSecs(static_cast<qint64>(seconds * 1000));
    }
};

// Gives EXPECT_EQ a typed vector; a bare braced list is no expression, and its commas would split
// the macro's arguments.
std::vector<int> linesOf(std::initializer_list<int> lines) {
    return lines;
}

TEST_F(RecordDocumentTest, TheSavedRecordGivesItsOutlineAndQuestionsTiedToTheirLines) {
    const RecordDocument doc(weeklyRecord(),
                             SavedRecord::readText(kWeekly + kWeeklyRecord + ".md"));
    ASSERT_EQ(doc.record.lines.size(), 6u);

    ASSERT_EQ(doc.outline.size(), 2u);
    const auto& notes = doc.outline[0];
    // Ids come from one counter that runs through the document, a group being numbered after its
    // items: items 1 to 5, group 6, item 7, group 8, then questions from 9. Another order of
    // counting would shift the later ids.
    EXPECT_EQ(notes.id, 6);
    EXPECT_EQ(notes.title, QStringLiteral("笔记 / Notes"));
    ASSERT_EQ(notes.items.size(), 5u);
    struct Item {
        int id;
        const char* text;
        int level;
        bool heading;
        std::vector<int> lines;
    };
    const Item expected[] = {
        {1, "Release", 0, true, {0, 1, 2}},                       // the lines of the items under it
        {2, "Ship the release on Friday", 0, false, {0}},         // the time link's moment
        {3, "Launch campaign budget approved", 1, false, {1, 2}}, // two lines within 6 s
        {4, "Open points:", 0, true, {3}},
        {5, "Finance approval of the translation budget", 0, false, {3}}, // by keywords
    };
    for (std::size_t i = 0; i < notes.items.size(); ++i) {
        const auto& item = notes.items[i];
        EXPECT_EQ(item.id, expected[i].id) << i;
        EXPECT_EQ(item.text, QString::fromUtf8(expected[i].text)) << i;
        EXPECT_EQ(item.level, expected[i].level) << i;
        EXPECT_EQ(item.isHeading, expected[i].heading) << i;
        EXPECT_EQ(item.lines, expected[i].lines) << i;
    }
    EXPECT_EQ(notes.items[1].times,
              std::vector<QDateTime>{QDateTime::fromSecsSinceEpoch(1741309512)});

    const auto& decisions = doc.outline[1];
    EXPECT_EQ(decisions.id, 8);
    EXPECT_EQ(decisions.title, QStringLiteral("决定 / Decisions"));
    ASSERT_EQ(decisions.items.size(), 1u);
    EXPECT_EQ(decisions.items[0].id, 7);
    EXPECT_EQ(decisions.items[0].text, QStringLiteral("预算批准了"));
    // A parenthesised pair with a full-width comma cites two moments of the record's day.
    EXPECT_EQ(decisions.items[0].times,
              (std::vector<QDateTime>{QDateTime::fromSecsSinceEpoch(1741309575),
                                      QDateTime::fromSecsSinceEpoch(1741309630)}));
    EXPECT_EQ(decisions.items[0].lines, linesOf({1, 2, 3}));

    ASSERT_EQ(doc.questions.size(), 3u);
    const auto& ship = doc.questions[0];
    EXPECT_EQ(ship.id, 9);
    EXPECT_EQ(ship.question, QStringLiteral("When do we ship?"));
    EXPECT_EQ(
        ship.answer,
        QStringLiteral("On Friday.\n\n（非知识库，常识回答 / general answer, not from the KB）"));
    EXPECT_EQ(ship.askedAt, QDateTime::fromSecsSinceEpoch(1741309500));
    EXPECT_EQ(ship.sources,
              (std::vector<RecordDocument::SourceRef>{
                  {.index = 1, .project = "", .file = "", .heading = ""},
                  {.index = 2, .project = "Weekly", .file = "plan.md", .heading = "Dates"}}));
    EXPECT_EQ(ship.lines, linesOf({0})); // 12 s away: the nearest line within reach

    EXPECT_EQ(doc.questions[1].id, 10);
    EXPECT_FALSE(doc.questions[1].askedAt.has_value());
    EXPECT_TRUE(doc.questions[1].sources.empty());
    EXPECT_EQ(doc.questions[1].lines, linesOf({3}));
    EXPECT_EQ(doc.questions[2].question, QStringLiteral("预算谁批准？"));
    EXPECT_EQ(doc.questions[2].lines, linesOf({5})); // shared character pairs

    // The Markdown is rebuilt from the parsed items, not copied: heading items get three hashes
    // and blank lines around them, a level 1 item is indented by two spaces, and time citations
    // are gone because the texts were cleaned.
    EXPECT_EQ(
        doc.outlineMarkdown(),
        QStringLiteral("## 笔记 / Notes\n\n### Release\n\n- Ship the release on Friday\n  - Launch "
                       "campaign budget approved\n\n### Open points:\n\n- Finance approval of the "
                       "translation budget\n\n## 决定 / Decisions\n\n- 预算批准了\n"));
    EXPECT_EQ(doc.questionsMarkdown(),
              QStringLiteral("### When do we ship?\n\nOn Friday.\n\n（非知识库，常识回答 / general "
                             "answer, not from the KB）\n\n### Who approves the translation "
                             "budget?\n\nFinance approves it.\n\n### 预算谁批准？\n\n财务。\n"));
}

TEST_F(RecordDocumentTest, DocumentsWithoutNotesOrQuestions) {
    const TranscriptRecord record = weeklyRecord();
    const RecordDocument empty(record, QString());
    EXPECT_EQ(empty.record, record);
    EXPECT_TRUE(empty.outline.empty());
    EXPECT_TRUE(empty.questions.empty());
    // An empty outline still gives a newline, while an empty question list gives nothing at all.
    // Code that joins or tests these strings has to allow for the difference.
    EXPECT_EQ(empty.outlineMarkdown(), QStringLiteral("\n"));
    EXPECT_EQ(empty.questionsMarkdown(), QStringLiteral(""));

    // The transcript section is skipped; an empty notes heading before two sections of the
    // notes' own takes no id.
    const RecordDocument doc(
        record,
        QStringLiteral("# T\n\n- 项目 / Project: Weekly\n\n## 笔记 / Notes\n## Plan\n- one item "
                       "here\n## Risks\n- another item\n## 转写 / Transcript（原文，→ 为译文 / "
                       "original, → translation）\n- not an item\n## 问答 / Q&A\n### \nanswer\n"));
    ASSERT_EQ(doc.outline.size(), 2u);
    EXPECT_EQ(doc.outline[0].title, QStringLiteral("Plan"));
    // Plan's item is 1 and Plan 2, the item of Risks 3 and Risks 4, so the question gets 5:
    // neither the Notes heading without items nor the skipped transcript uses up a number.
    EXPECT_EQ(doc.outline[0].items[0].id, 1);
    EXPECT_EQ(doc.outline[0].id, 2);
    EXPECT_EQ(doc.outline[1].title, QStringLiteral("Risks"));
    EXPECT_EQ(doc.outline[1].id, 4);
    ASSERT_EQ(doc.questions.size(), 1u);
    EXPECT_EQ(doc.questions[0].id, 5);
    EXPECT_EQ(doc.questions[0].question,
              QStringLiteral("")); // an empty heading still gives an entry
    EXPECT_EQ(doc.questions[0].answer, QStringLiteral("answer"));
}

TEST_F(RecordDocumentTest, ACarriageReturnDoesNotEndUpInTitlesOrItems) {
    // Splitting at the newline alone would leave a carriage return on each line. Titles and texts
    // would carry it, and a section heading compared as a whole, such as the Q&A one, would not be
    // recognised.
    const RecordDocument doc(
        weeklyRecord(), QStringLiteral("## Plan\r\n- Ship it\r\n## Q&A\r\n### When?\r\nNow\r\n"));
    ASSERT_EQ(doc.outline.size(), 1u);
    EXPECT_EQ(doc.outline[0].title, QStringLiteral("Plan"));
    EXPECT_EQ(doc.outline[0].items[0].text, QStringLiteral("Ship it"));
    ASSERT_EQ(doc.questions.size(), 1u);
    EXPECT_EQ(doc.questions[0].question, QStringLiteral("When?"));
    EXPECT_EQ(doc.questions[0].answer, QStringLiteral("Now"));
}

TEST(RecordDocumentLines, NotesLinesAsOutlineLines) {
    struct Row {
        const char* line;
        std::optional<RecordDocument::OutlineLine> parsed;
    };
    using L = RecordDocument::OutlineLine;
    // The level depends on the spaces before the marker: two give 1, four still give 1, one space
    // or a tab gives 0. Three hashes make a heading, and so does bold text followed only by a
    // colon; bold with further words, as in the last row, is an ordinary item. An empty optional
    // means that the line gives no item.
    const Row rows[] = {
        {"### Heading", L{"Heading", 0, true}},
        {"# One hash", std::nullopt},
        {"#### Four hashes", std::nullopt},
        {"**Open points**：", L{"Open points：", 0, true}},
        {"*an italic footer*", std::nullopt},
        {"> quoted", std::nullopt},
        {"<!-- comment -->", std::nullopt},
        {"   ", std::nullopt},
        {"  - two spaces", L{"two spaces", 1, false}},
        {" - one space", L{"one space", 0, false}},
        {"\t- one tab", L{"one tab", 0, false}},
        {"    2) numbered", L{"numbered", 1, false}},
        {"  plain indented", L{"plain indented", 0, false}}, // no marker: no level
        {"- (09:05:00)", std::nullopt},                      // nothing left after cleaning
        {"- **Bold** start", L{"Bold start", 0, false}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RecordDocument::outlineLine(QString::fromUtf8(row.line)), row.parsed) << row.line;
    }
}

TEST(RecordDocumentLines, CleaningRemovesLinksTimesAndMarks) {
    // A time link goes together with its label, while another link leaves its label behind.
    // Bracketed times vanish with their brackets, ASCII or full-width, and the gap left by a
    // removal closes to one blank. Dashes are stripped at both ends of the text.
    const std::pair<const char*, const char*> rows[] = {
        {"Ship [09:05:12](pelnor://t/1741309512) now", "Ship now"},
        {"See [the plan](plan.md)", "See the plan"},
        {"Agreed (09:05:00, 09:06:00)", "Agreed"},
        {"Agreed（09:05:00、09:06:00）", "Agreed"},
        {"Demo 10:00–10:30 went well", "Demo went well"},
        {"**bold** __under__ `code`", "bold under code"},
        {"  – dash and  spaces – ", "dash and spaces"},
        {"Kept 9:05:00 short hour", "Kept 9:05:00 short hour"}, // two digits only
    };
    for (const auto& [raw, cleaned] : rows) {
        EXPECT_EQ(RecordDocument::cleanText(QString::fromUtf8(raw)), QString::fromUtf8(cleaned))
            << raw;
    }
}

TEST_F(RecordDocumentTest, MomentsCitedByAText) {
    const QDateTime start(QDate(2025, 3, 7), QTime(9, 5));
    const QDateTime day(QDate(2025, 3, 7), QTime(0, 0));
    // The link gives one moment although its label is a clock time too. The bare 10:00:00 has no
    // date, so it is placed on the day of start: midnight plus 36000 seconds.
    EXPECT_EQ(RecordDocument::times(
                  QStringLiteral("[09:05:12](pelnor://t/1741309512) and 10:00:00"), start),
              (std::vector<QDateTime>{QDateTime::fromSecsSinceEpoch(1741309512),
                                      day.addSecs(10 * 3600)}));
    EXPECT_TRUE(
        RecordDocument::times(QStringLiteral("24:00:00 and 10:60:00 and 10:00:60"), start).empty());
    // Twenty digits exceed the 64-bit range, so the target gives no moment instead of a wrapped
    // one.
    EXPECT_TRUE(
        RecordDocument::times(QStringLiteral("pelnor://t/99999999999999999999"), start).empty());
}

TEST_F(RecordDocumentTest, LinesNearAMoment) {
    const TranscriptRecord record = timed({{100, "a"}, {111, "b"}, {200, "c"}, {260, "d"}});
    struct Row {
        double moment;
        std::vector<int> lines;
    };
    // A distance of exactly 6 s is still inside the window. The single nearest line is used only
    // when the window is empty, and only within a limit: 44.5 s is near enough, 60 s is not.
    const Row rows[] = {
        {106, {0, 1}}, // 6 s and 5 s: both within the window
        {130, {1}},    // 19 s and 70 s: the nearest alone
        {155.5, {1}},  // 44.5 s from two lines: the earlier one
        {230, {2}},    // 30 s from two lines: the earlier one
        {320, {}},     // 60 s from the nearest line
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RecordDocument::linesNear({at(record, row.moment)}, record), row.lines)
            << row.moment;
    }
    EXPECT_EQ(RecordDocument::linesNear({at(record, 106), at(record, 199)}, record),
              linesOf({0, 1, 2}));

    // Lines that all stand at 0 count as untimed, so even a moment equal to the start ties
    // nothing; by distance alone, both lines would match it.
    const TranscriptRecord untimed = timed({{0, "a"}, {0, "b"}});
    EXPECT_TRUE(RecordDocument::linesNear({untimed.start}, untimed).empty());
}

// `count` words "<prefix>0", "<prefix>1" … joined by blanks.
std::string words(const char* prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::string(prefix) + std::to_string(i) + " ";
    }
    return text;
}

TEST_F(RecordDocumentTest, LinesBySharedKeywords) {
    // Ten keywords; a line of ten keywords sharing n of them scores n / 10, a line of four
    // sharing three scores 0.75.
    const QString text = QString::fromStdString(words("key", 10));
    // For score75 the divisor is the line's own four keywords and not the ten of the text, which
    // lets a short line compete: 3 / 4 instead of 3 / 10.
    const std::string score9 = words("key", 9) + "other0";
    const std::string score7 = words("key", 7) + words("other", 3);
    const std::string score5 = words("key", 5) + words("other", 5);
    const std::string score75 = words("key", 3) + "other0";
    const auto linesWith = [](const std::vector<std::string>& lines) {
        TranscriptRecord record;
        for (const std::string& line : lines) {
            record.lines.push_back({.t = 0,
                                    .speaker = {},
                                    .text = QString::fromStdString(line),
                                    .translation = {},
                                    .s = {}});
        }
        return record;
    };
    // Beside a best score of 0.9, 0.7 is dropped here and 0.75 is kept in the next check, so the
    // cut lies between them. The result is in line order, not by score.
    EXPECT_EQ(RecordDocument::linesMatching(text, linesWith({score5, score7, score9})),
              linesOf({2}));
    EXPECT_EQ(RecordDocument::linesMatching(text, linesWith({score75, score5, score9})),
              linesOf({0, 2}));
    // One shared keyword is too little for a tie, even where it is all that both sides have and
    // the score would be 1.
    EXPECT_EQ(RecordDocument::linesMatching(QStringLiteral("key0"), linesWith({"key0"})),
              linesOf({}));
    EXPECT_EQ(RecordDocument::linesMatching(text, linesWith({"key0 other1"})), linesOf({}));
}

TEST(RecordDocumentLines, KeywordsOfLatinAndCjkText) {
    EXPECT_EQ(RecordDocument::keywords(QStringLiteral("The Budget is APPROVED, and v2 ok")),
              (QSet<QString>{"budget", "approved"}));
    // Chinese puts no blanks between words, so a run is cut into overlapping pairs: seven
    // characters give six.
    EXPECT_EQ(RecordDocument::keywords(QStringLiteral("预算由财务批准")),
              (QSet<QString>{"预算", "算由", "由财", "财务", "务批", "批准"}));
    // A run of one character has no pair and stands for itself; Latin letters and punctuation end
    // a run.
    EXPECT_EQ(RecordDocument::keywords(QStringLiteral("讲 launch。好")),
              (QSet<QString>{"讲", "launch", "好"}));
    EXPECT_EQ(RecordDocument::keywords(QStringLiteral("café résumé")),
              (QSet<QString>{"café", "résumé"}));
    EXPECT_EQ(RecordDocument::stopWords().size(), 75);
}

TEST_F(RecordDocumentTest, AnswerBodiesAndTheirSources) {
    const QDateTime start(QDate(2025, 3, 7), QTime(9, 5));
    // Closing lines in asterisks that hold a time or the sources are a footer and leave the
    // answer; the blank lines around the body go as well.
    const auto parts = RecordDocument::answerParts(
        {"", "It ships.", "*[09:05:00](pelnor://t/1741309500)*",
         "*来源 / Sources: [1] Weekly/plan.md · [x] Weekly/b.md · [3] nopath · [4] 本次会议 / this "
         "meeting*",
         ""},
        start);
    EXPECT_EQ(parts.answer, QStringLiteral("It ships."));
    EXPECT_FALSE(parts.askedAt.has_value()); // the later footer line has no moment
    // Entry x has no number and entry 3 no slash between project and file, so both are dropped.
    // Entry 4 names this meeting and stays with empty fields; numbers are kept as written, not
    // reassigned.
    EXPECT_EQ(parts.sources,
              (std::vector<RecordDocument::SourceRef>{
                  {.index = 1, .project = "Weekly", .file = "plan.md", .heading = ""},
                  {.index = 4, .project = "", .file = "", .heading = ""}}));

    // The first slash ends the project and the first › starts the heading; later ones stay in the
    // file path and the heading text.
    EXPECT_EQ(RecordDocument::sources(QStringLiteral("[2] A/dir/b.md › Part › two")),
              (std::vector<RecordDocument::SourceRef>{
                  {.index = 2, .project = "A", .file = "dir/b.md", .heading = "Part › two"}}));
    const auto plain = RecordDocument::answerParts({"*just italic*", "text"}, start);
    EXPECT_EQ(plain.answer, QStringLiteral("*just italic*\ntext"));
    EXPECT_TRUE(plain.sources.empty());
}

TEST(RecordDocumentLines, RegexMatchesGiveEveryGroup) {
    EXPECT_EQ(regexMatches(QStringLiteral("(a)(x)?(b)"), QStringLiteral("ab ab")),
              (std::vector<QStringList>{{"ab", "a", "", "b"}, {"ab", "a", "", "b"}}));
    // Qt does not report trailing groups that took no part in a match, so the list has to be
    // filled up to the pattern's group count. Otherwise a caller reading index 2 would run past
    // its end.
    EXPECT_EQ(regexMatches(QStringLiteral("(a)(x)?"), QStringLiteral("a")),
              (std::vector<QStringList>{{"a", "a", ""}}));
    EXPECT_TRUE(regexMatches(QStringLiteral("(unclosed"), QStringLiteral("unclosed")).empty());
}

} // namespace
} // namespace corvela

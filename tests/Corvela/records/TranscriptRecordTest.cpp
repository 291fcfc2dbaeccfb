/*
 * Checks how a transcript record is stored and read back: as JSON, as a Markdown document, and
 * through the spans that tie transcript time to recording time. One fully filled record serves as
 * the base for the round trip, the cut of fractions and the equality checks, which rely on the
 * record's own comparison. The JSON side is strict and returns an error for malformed input,
 * whereas the Markdown side always yields a document and fills gaps from the fallback title and
 * time passed in. Dates are compared as instants, so the zone they were written in does not
 * matter.
 */
#include "records/TranscriptRecord.h"

#include "RecordsTestSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Line = TranscriptRecord::Line;
using Span = TranscriptRecord::AudioSpan;

// The trailing Z in the text makes Qt read the time as UTC; without it the result would be local
// time and depend on the machine.
QDateTime utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// The first line and the record itself fill their optional members, while the second line leaves
// its own unset, so one round trip covers both forms. A new member should be set here too, or the
// round trip will not notice when it is lost.
TranscriptRecord fullRecord() {
    TranscriptRecord record;
    record.title = QStringLiteral("周会 Weekly");
    record.project = QStringLiteral("Alpha");
    record.start = utc("2025-03-01T09:30:00Z");
    record.end = utc("2025-03-01T10:15:00Z");
    record.location = QStringLiteral("Room 1");
    record.lines = {Line{.t = 5.5,
                         .speaker = QStringLiteral("A"),
                         .text = QStringLiteral("hi"),
                         .translation = QStringLiteral("你好"),
                         .s = 4.25},
                    Line{.t = 9, .text = QStringLiteral("unnamed")}};
    record.notes = QStringLiteral("## Notes");
    record.audioSpans = std::vector<Span>{{.t = 0, .at = 0}, {.t = 100, .at = 40}};
    record.spokenTimes = true;
    return record;
}

TEST(TranscriptRecordJson, RoundTripsEveryFieldWithSortedKeys) {
    TranscriptRecord record = fullRecord();
    QByteArray json = record.toJson();
    auto decoded = TranscriptRecord::fromJson(json);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().toStdString();
    // This comparison is only as strong as the record's operator==: a member it ignores could be
    // dropped from the JSON unnoticed.
    EXPECT_EQ(*decoded, record);

    // Top-level members in sorted order, then a line's and a span's.
    QString text = QString::fromUtf8(json);
    // Starting at -1 also catches a missing first key, because lastIndexOf then returns -1, which
    // is not greater. A later key that is missing fails in the same way.
    qsizetype at = -1;
    for (const char* key : {"\"audioSpans\"", "\"end\"", "\"lines\"", "\"location\"", "\"notes\"",
                            "\"project\"", "\"spokenTimes\"", "\"start\"", "\"title\""}) {
        qsizetype next = text.lastIndexOf(QString::fromLatin1(key));
        EXPECT_GT(next, at) << key;
        at = next;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("\"start\": \"2025-03-01T09:30:00Z\"")));
    // Cuts the text at the first line's s, so the searches below find that line's keys and not
    // earlier ones of the same name.
    QString line = text.mid(text.indexOf(QStringLiteral("\"s\": 4.25")));
    EXPECT_LT(line.indexOf(QStringLiteral("\"speaker\"")), line.indexOf(QStringLiteral("\"t\"")));
    EXPECT_LT(line.indexOf(QStringLiteral("\"text\"")),
              line.indexOf(QStringLiteral("\"translation\"")));
    // Both values belong to the second span, so the order of its two keys is what gets compared.
    EXPECT_LT(text.indexOf(QStringLiteral("\"at\": 40")),
              text.indexOf(QStringLiteral("\"t\": 100")));
}

TEST(TranscriptRecordJson, OptionalMembersStayAbsent) {
    const QByteArray json = R"({"title":"T","project":"P","start":"2025-03-01T09:30:00Z",
        "end":"2025-03-01T10:00:00+08:00","lines":[{"t":0,"text":"x"}],"extra":[1]})";
    // The unknown member extra is accepted on reading. The end carries an offset, and 10:00 at
    // +08:00 is 02:00 UTC; that it lies before the start is no reason to refuse the record.
    auto record = TranscriptRecord::fromJson(json);
    ASSERT_TRUE(record.has_value()) << record.error().toStdString();
    EXPECT_FALSE(record->location || record->notes || record->audioSpans || record->spokenTimes);
    EXPECT_FALSE(record->lines[0].speaker || record->lines[0].translation || record->lines[0].s);
    EXPECT_EQ(record->end, utc("2025-03-01T02:00:00Z"));

    QString written = QString::fromUtf8(record->toJson());
    // Absent members are left out rather than written as null, and unknown ones are not carried
    // over. The key s is searched with its quotes because the bare letter occurs in other keys,
    // such as lines.
    for (const char* key : {"location", "notes", "audioSpans", "spokenTimes", "speaker",
                            "translation", "\"s\"", "null", "extra"}) {
        EXPECT_FALSE(written.contains(QString::fromLatin1(key))) << key;
    }
}

TEST(TranscriptRecordJson, EmptyLinesDecodeAndAreWritten) {
    // An empty list is valid, unlike a missing one, and so is an end equal to the start. Writing
    // must keep the empty array, or the result could not be read again.
    auto record = TranscriptRecord::fromJson(
        R"({"title":"T","project":"P","start":"2025-03-01T09:30:00Z","end":"2025-03-01T09:30:00Z","lines":[]})");
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->lines.empty());
    EXPECT_TRUE(record->toJson().contains("\"lines\": ["));
}

TEST(TranscriptRecordJson, RejectsMissingMembersAndWrongTypes) {
    // Holds the valid required members except lines, without braces, so a case can add its own
    // lines and one wrong detail.
    const char* base =
        R"("title":"T","project":"P","start":"2025-03-01T09:30:00Z","end":"2025-03-01T09:30:00Z")";
    struct Case {
        const char* name;
        QByteArray json;
    } cases[] = {
        {"not json", "{"},
        {"an array", "[]"},
        {"no lines", QByteArray("{") + base + "}"},
        {"no title",
         R"({"project":"P","start":"2025-03-01T09:30:00Z","end":"2025-03-01T09:30:00Z","lines":[]})"},
        {"lines not an array", QByteArray("{") + base + R"(,"lines":{}})"},
        {"t as text", QByteArray("{") + base + R"(,"lines":[{"t":"1","text":"x"}]})"},
        {"line without text", QByteArray("{") + base + R"(,"lines":[{"t":1}]})"},
        {"null speaker",
         QByteArray("{") + base + R"(,"lines":[{"t":1,"text":"x","speaker":null}]})"},
        {"spokenTimes as text", QByteArray("{") + base + R"(,"lines":[],"spokenTimes":"true"})"},
        {"span without at", QByteArray("{") + base + R"(,"lines":[],"audioSpans":[{"t":1}]})"},
        {"fractional date",
         R"({"title":"T","project":"P","start":"2025-03-01T09:30:00.5Z","end":"2025-03-01T09:30:00Z","lines":[]})"},
        {"date without zone",
         R"({"title":"T","project":"P","start":"2025-03-01T09:30:00","end":"2025-03-01T09:30:00Z","lines":[]})"},
        {"date as number",
         R"({"title":"T","project":"P","start":0,"end":"2025-03-01T09:30:00Z","lines":[]})"},
    };
    // Optional members may be absent but not null or of another type. Dates need a zone and whole
    // seconds, so 09:30:00.5Z is refused just like a time without Z.
    for (const auto& c : cases) {
        EXPECT_FALSE(TranscriptRecord::fromJson(c.json).has_value()) << c.name;
    }
}

TEST(TranscriptRecordJson, FractionalSecondsAreCutOnWriting) {
    TranscriptRecord record = fullRecord();
    // 700 ms would round up to 09:30:01; the expected 09:30:00 shows that the fraction is dropped.
    // Writing it out would give a date that fromJson refuses.
    record.start = utc("2025-03-01T09:30:00Z").addMSecs(700);
    QByteArray json = record.toJson();
    EXPECT_TRUE(json.contains("\"start\": \"2025-03-01T09:30:00Z\""));
    auto decoded = TranscriptRecord::fromJson(json);
    ASSERT_TRUE(decoded.has_value());
    // Equality of times goes down to the millisecond, so a record with a fraction does not equal
    // its own stored copy.
    EXPECT_NE(*decoded, record);
    EXPECT_EQ(decoded->start, utc("2025-03-01T09:30:00Z"));
}

TEST(TranscriptRecordEquality, TextsCompareUnderCanonicalEquivalence) {
    TranscriptRecord a = fullRecord();
    TranscriptRecord b = a;
    // One title holds é as a single character, the other as e followed by a combining accent. They
    // differ in code units and still have to compare equal.
    a.title = QStringLiteral("Caf\u00e9");
    b.title = QStringLiteral("Cafe\u0301");
    EXPECT_EQ(a, b);
    b.lines[1].speaker = QStringLiteral("B");
    EXPECT_NE(a, b);
    // Copying a again before each further change makes the next inequality come from one member
    // alone.
    b = a;
    b.audioSpans.reset();
    EXPECT_NE(a, b);
    b = a;
    b.lines[0].s = 4.26;
    EXPECT_NE(a, b);
}

TEST(AudioSpanMaps, MapBothWaysAroundAPause) {
    // In a span, t is the transcript time and at the matching offset in the recording. Here 40 s
    // were recorded, then nothing until transcript time 100, where the recording goes on at 40.
    const std::vector<Span> spans{{.t = 0, .at = 0}, {.t = 100, .at = 40}};
    EXPECT_EQ(Span::recordingTime(spans, 30), 30);
    // The first span alone would give 50, but the recording holds nothing for the pause, so the
    // result stays at the next span's offset, 40.
    EXPECT_EQ(Span::recordingTime(spans, 50), 40); // inside the pause
    // Past the pause the second span counts: 40 + (110 - 100) = 50. The way back for 45 is 100 +
    // (45 - 40) = 105.
    EXPECT_EQ(Span::recordingTime(spans, 110), 50);
    // Without spans the two directions differ: this one gives 0, while transcriptTime returns its
    // input unchanged.
    EXPECT_EQ(Span::recordingTime({}, 110), 0);
    EXPECT_EQ(Span::transcriptTime(spans, 30), 30);
    EXPECT_EQ(Span::transcriptTime(spans, 45), 105);
    EXPECT_EQ(Span::transcriptTime({}, 45), 45);

    const std::vector<Span> late{{.t = 10, .at = 5}};
    // The result is held at the first offset, 5, where counting back from the span would give 5 -
    // (10 - 3) = -2.
    EXPECT_EQ(Span::recordingTime(late, 3), 5);   // before the first span
    EXPECT_EQ(Span::transcriptTime(late, 2), 12); // before the first offset
}

// The shared setup runs once, before the first test of the suite. A fixed now, far from the dates
// in the documents, makes it plain when a time came from the fallback.
class ParsedRecordMarkdown : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApp(); }
    const QDateTime now = utc("2030-01-01T00:00:00Z");
};

// Saved with Windows line ends, the document reads the same.
TEST_F(ParsedRecordMarkdown, ReadsTheHeaderAndNotes) {
    // The blanks after the title and around the room are there to be trimmed. The notes keep their
    // own heading and stop before the transcript section.
    QString text = QStringLiteral("# 周会 Weekly \n\n"
                                  "- 项目 / Project: Alpha\n"
                                  "- 时间 / Time: 2025-03-01 09:30 – 2025-03-01 10:15\n"
                                  "- 地点 / Location:  Room 1\t\n"
                                  "- 来源 / Source: Corvela 会议记录\n"
                                  "\n"
                                  "## 笔记 / Notes\n\n- point\n\n"
                                  "## 转写 / Transcript\n\nA: hi\n");
    // The replacement works on a copy, because replace changes its string in place and the second
    // round needs the original. The notes are expected with plain line feeds in both rounds.
    for (const QString& lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
        auto doc = TranscriptRecord::parseRecordMarkdown(
            QString(text).replace(QLatin1Char('\n'), lineEnd), QStringLiteral("fallback"), now);
        EXPECT_EQ(doc.title, QStringLiteral("周会 Weekly"));
        EXPECT_EQ(doc.location, QStringLiteral("Room 1"));
        // The zone of the tests is UTC+8.
        EXPECT_EQ(doc.start, utc("2025-03-01T01:30:00Z"));
        EXPECT_EQ(doc.end, utc("2025-03-01T02:15:00Z"));
        EXPECT_EQ(doc.notes, QStringLiteral("## 笔记 / Notes\n\n- point"));
    }
}

TEST_F(ParsedRecordMarkdown, FallsBackWhereTheDocumentSaysNothingUsable) {
    // An empty document is no error: the title and both times come from the arguments, the
    // location stays absent and the notes are empty.
    auto empty = TranscriptRecord::parseRecordMarkdown(QString(), QStringLiteral("fallback"), now);
    EXPECT_EQ(empty.title, QStringLiteral("fallback"));
    EXPECT_FALSE(empty.location);
    EXPECT_TRUE(empty.notes.isEmpty());
    EXPECT_EQ(empty.start, now);
    EXPECT_EQ(empty.end, now);

    // An end that is a bare clock time does not read, so neither time is taken.
    auto bare = TranscriptRecord::parseRecordMarkdown(
        QStringLiteral("# T\n- 时间 / Time: 2025-03-01 09:30 – 10:15\nbody"), QStringLiteral("x"),
        now);
    // The start alone would be readable, but the two times are taken together or not at all, so a
    // real start is never paired with a made-up end.
    EXPECT_EQ(bare.start, now);
    EXPECT_EQ(bare.end, now);
    // With no section heading, the text after the header lines counts as notes.
    EXPECT_EQ(bare.notes, QStringLiteral("body"));
}
} // namespace
} // namespace corvela

/*
 * Checks the exporter from one sample meeting, which tests alter where they need an edge case. The
 * text formats are compared with literal strings, the cue timing with numbers, and the PDF by
 * reading it back through poppler's command line tools, which must be installed. The expected
 * times rest on one timing rule: a cue ends at its line's time and starts earlier by the time the
 * text takes to read. Expected dates and clock times depend on the tests' time zone.
 */
#include "records/Exporter.h"

#include "RecordsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace corvela {
namespace {

using Line = TranscriptRecord::Line;

// 09:30 to 10:15 on 2025-03-01 in the tests' zone (UTC+8).
TranscriptRecord meeting() {
    TranscriptRecord record;
    record.title = QStringLiteral("周会");
    record.project = QStringLiteral("Alpha");
    record.start = QDateTime::fromString(QStringLiteral("2025-03-01T01:30:00Z"), Qt::ISODate);
    record.end = QDateTime::fromString(QStringLiteral("2025-03-01T02:15:00Z"), Qt::ISODate);
    record.location = QStringLiteral("Room 1");
    record.notes = QStringLiteral("## Notes");
    // The three lines cover different shapes: speaker with translation, neither of them, and a
    // time past one hour with a fraction. Many literals below are worked out from these times, so
    // a change here moves them.
    record.lines = {
        Line{.t = 5,
             .speaker = QStringLiteral("A"),
             .text = QStringLiteral("hello"),
             .translation = QStringLiteral("你好")},
        Line{.t = 65, .text = QStringLiteral("plain"), .translation = QString()},
        Line{.t = 3725.4, .speaker = QStringLiteral("B"), .text = QStringLiteral("late")},
    };
    return record;
}

class ExporterText : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApp(); }
};

TEST_F(ExporterText, MarkdownOfATimedRecord) {
    // Times are cut to whole seconds and gain an hour part only when needed: 65 gives 01:05 and
    // 3725.4 gives 1:02:05. The two blanks after "hello" are Markdown's hard line break, which
    // keeps the translation on a line of its own within the paragraph.
    EXPECT_EQ(Exporter::markdown(meeting()).toStdString(),
              "# 周会\n\n"
              "- 项目 / Project: Alpha\n"
              "- 时间 / Time: 2025-03-01 09:30 – 2025-03-01 10:15\n"
              "- 地点 / Location: Room 1\n"
              "- 来源 / Source: Corvela\n"
              "\n"
              "## Notes\n\n"
              "## 转写 / Transcript\n\n"
              "**[00:05] A：** hello  \n　→ 你好\n\n"
              "**[01:05]** plain\n\n"
              "**[1:02:05] B：** late\n\n");
}

TEST_F(ExporterText, PlainTextExport) {
    TranscriptRecord record = meeting();
    record.project = QStringLiteral("R- D");
    EXPECT_EQ(Exporter::text(record).toStdString(),
              "周会\n"
              "项目 / Project: RD\n"
              "时间 / Time: 2025-03-01 09:30 – 2025-03-01 10:15\n"
              "地点 / Location: Room 1\n"
              "来源 / Source: Corvela\n"
              "\n"
              "[00:05] A: hello\n  → 你好\n"
              "[01:05] plain\n"
              "[1:02:05] B: late\n");
    // The Markdown header keeps the project's own "- ".
    EXPECT_TRUE(Exporter::markdown(record).contains(QStringLiteral("Project: R- D\n")));
}

TEST_F(ExporterText, SubtitlesOfATimedRecord) {
    // A line's time is the end of its cue. "hello" needs the least reading time, 1.2 s, so its cue
    // runs from 5 - 1.2 = 3.8 to 5; "late" runs from 3724.2 to 3725.4. SRT numbers its cues and
    // puts a comma before the milliseconds, while WebVTT uses a dot and names the speaker in a
    // voice tag.
    EXPECT_EQ(Exporter::srt(meeting()).toStdString(),
              "1\n00:00:03,800 --> 00:00:05,000\nA: hello\n你好\n\n"
              "2\n00:01:03,800 --> 00:01:05,000\nplain\n\n"
              "3\n01:02:04,200 --> 01:02:05,400\nB: late\n\n");
    EXPECT_EQ(Exporter::vtt(meeting()).toStdString(),
              "WEBVTT\n\n"
              "00:00:03.800 --> 00:00:05.000\n<v A>hello\n你好\n\n"
              "00:01:03.800 --> 00:01:05.000\nplain\n\n"
              "01:02:04.200 --> 01:02:05.400\n<v B>late\n\n");
}

TEST_F(ExporterText, CueTextCannotBreakTheCue) {
    TranscriptRecord record = meeting();
    // A blank line ends a cue in both formats, so the empty line in the text and the one holding a
    // single space in the translation have to go. WebVTT also reads cue text as markup, which is
    // why &, < and > are expected as entities there, in the speaker's name too, while SRT shows
    // them as written.
    record.lines = {Line{.t = 2,
                         .speaker = QStringLiteral("R&D <lead>"),
                         .text = QStringLiteral("a < b && c\n\nnext -->"),
                         .translation = QStringLiteral("x\n \ny")}};
    EXPECT_EQ(Exporter::vtt(record).toStdString(),
              "WEBVTT\n\n"
              "00:00:00.000 --> 00:00:02.000\n"
              "<v R&amp;D &lt;lead&gt;>a &lt; b &amp;&amp; c\nnext --&gt;\nx\ny\n\n");
    EXPECT_EQ(Exporter::srt(record).toStdString(),
              "1\n00:00:00,000 --> 00:00:02,000\nR&D <lead>: a < b && c\nnext -->\nx\ny\n\n");
}

// Without a text or a speaker there is no text line: a blank one would end the cue and
// leave the translation outside it.
TEST_F(ExporterText, ALineWithoutTextKeepsItsCueWhole) {
    TranscriptRecord record = meeting();
    // One line has only a translation, one has nothing but blanks, and one has only a speaker. The
    // last still gets its "A: " or voice tag, and the blank one keeps its timing line, so the SRT
    // numbering runs on without a gap. Empty text is still given 1.2 s: the first cue starts at 2
    // - 1.2 = 0.8.
    record.lines = {
        Line{.t = 2, .text = QString(), .translation = QStringLiteral("译文")},
        Line{.t = 4, .text = QStringLiteral("  "), .translation = QStringLiteral(" ")},
        Line{.t = 6, .speaker = QStringLiteral("A"), .text = QString()},
    };
    EXPECT_EQ(Exporter::srt(record).toStdString(), "1\n00:00:00,800 --> 00:00:02,000\n译文\n\n"
                                                   "2\n00:00:02,800 --> 00:00:04,000\n\n"
                                                   "3\n00:00:04,800 --> 00:00:06,000\nA: \n\n");
    EXPECT_EQ(Exporter::vtt(record).toStdString(), "WEBVTT\n\n"
                                                   "00:00:00.800 --> 00:00:02.000\n译文\n\n"
                                                   "00:00:02.800 --> 00:00:04.000\n\n"
                                                   "00:00:04.800 --> 00:00:06.000\n<v A>\n\n");
}

TEST_F(ExporterText, ARecordWithoutLines) {
    TranscriptRecord record = meeting();
    record.lines.clear();
    // Notes are optional: with none set, the notes part is left out, and the empty location drops
    // its header line.
    record.notes.reset();
    record.location = QString();
    EXPECT_TRUE(Exporter::markdown(record).endsWith(QStringLiteral("## 转写 / Transcript\n\n")));
    EXPECT_FALSE(Exporter::markdown(record).contains(QStringLiteral("Location")));
    EXPECT_EQ(Exporter::srt(record), QString());
    // The WEBVTT header is expected even with no cues, while an SRT file without cues is simply
    // empty.
    EXPECT_EQ(Exporter::vtt(record), QStringLiteral("WEBVTT\n\n"));
    EXPECT_EQ(Exporter::text(record).toStdString(),
              "周会\n项目 / Project: Alpha\n时间 / Time: 2025-03-01 09:30 – 2025-03-01 10:15\n"
              "来源 / Source: Corvela\n\n");
}

TEST_F(ExporterText, AnUntimedRecordHasNoPrefixesButStillHasCues) {
    TranscriptRecord record = meeting();
    // No line has a time, so the cues are spaced evenly, 0.6 s apart.
    record.lines = {Line{.text = QStringLiteral("one")},
                    Line{.speaker = QStringLiteral("A"), .text = QStringLiteral("two")},
                    Line{.text = QStringLiteral("three")}};
    EXPECT_TRUE(Exporter::markdown(record).contains(QStringLiteral("\n\none\n\n**A：** two\n\n")));
    EXPECT_EQ(record.plainText(), QStringLiteral("one\nA: two\nthree\n"));
    auto cues = Exporter::cues(record);
    ASSERT_EQ(cues.size(), 3u);
    double previous = 0;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        // The cues run 0 to 0.6, 0.6 to 1.2 and 1.2 to 1.8. Reading time alone would start the
        // second at 1.2 - 1.2 = 0, inside the first, so its start is held at the end of the cue
        // before it.
        EXPECT_DOUBLE_EQ(cues[i].end, 0.6 * double(i + 1));
        EXPECT_DOUBLE_EQ(cues[i].start, previous);
        previous = cues[i].end;
    }
}

TEST_F(ExporterText, CuesFollowTimeOrderAndNeverOverlap) {
    TranscriptRecord record = meeting();
    // The later line is put first on purpose, and the two are only 0.3 s apart, less than the 0.6
    // s a cue is given at least.
    record.lines = {Line{.t = 10.3, .text = QStringLiteral("second line")},
                    Line{.t = 10, .text = QStringLiteral("two words")}};
    auto cues = Exporter::cues(record);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].line.text, QStringLiteral("two words"));
    EXPECT_DOUBLE_EQ(cues[0].end, 10);
    EXPECT_DOUBLE_EQ(cues[0].start, 8.8);
    // The line's own time is 10.3, but the cue before ends at 10, so the end moves to 10 + 0.6 =
    // 10.6. The start would be 9.4 by reading time and is held at 10.
    EXPECT_DOUBLE_EQ(cues[1].end, 10.6);
    EXPECT_DOUBLE_EQ(cues[1].start, 10);
}

TEST(ExporterTimes, ReadingTimesAndLabels) {
    // Chinese characters count 0.28 s and Latin words 0.4 s, and the sum is held between 1.2 and
    // 12 s. Two words make 0.8 and four characters 1.12, both raised to 1.2; 40 characters make
    // 11.2 and stay, while 60 would make 16.8 and are cut to 12.
    struct Reading {
        QString text;
        double seconds;
    } readings[] = {
        {QStringLiteral("two words"), 1.2},
        {QStringLiteral("一二三四"), 1.2},
        {QString(40, QChar(0x4E00)), 11.2},
        {QString(60, QChar(0x4E00)), 12},
        {QStringLiteral("one two three four five six seven"), 0.4 * 7},
        {QStringLiteral("ありがとう 안녕 ok"), 0.28 * 7 + 0.4 * 2},
    };
    for (const auto& r : readings) {
        EXPECT_NEAR(Exporter::readingSeconds(r.text), r.seconds, 1e-9) << r.text.toStdString();
    }
    // Labels drop the fraction instead of rounding: 307.9 is 5 minutes and 7 seconds, not 8. A
    // time that is not a number falls back to zero.
    EXPECT_EQ(TranscriptRecord::timeText(307.9), QStringLiteral("05:07"));
    EXPECT_EQ(TranscriptRecord::timeText(3725.4), QStringLiteral("1:02:05"));
    EXPECT_EQ(TranscriptRecord::timeText(std::nan("")), QStringLiteral("00:00"));
    EXPECT_EQ(Exporter::cueTime(3725.4, QStringLiteral(",")), QStringLiteral("01:02:05,400"));
    // Cue times round to whole milliseconds before they are split into fields, so 59.9996 carries
    // into the minute instead of showing 60 seconds.
    EXPECT_EQ(Exporter::cueTime(59.9996, QStringLiteral(",")), QStringLiteral("00:01:00,000"));
    EXPECT_EQ(Exporter::cueTime(0.0005, QStringLiteral(".")), QStringLiteral("00:00:00.001"));
    EXPECT_EQ(Exporter::cueTime(std::numeric_limits<double>::infinity(), QStringLiteral(".")),
              QStringLiteral("00:00:00.000"));
}

TEST_F(ExporterText, FileNamesAndFormats) {
    TranscriptRecord record = meeting();
    record.title = QStringLiteral("Q1/Q2: plan");
    // A slash would split the name into folders, so it and the colon are swapped for their
    // full-width forms, which still read the same.
    EXPECT_EQ(Exporter::fileName(record, ExportFormat::srt),
              QStringLiteral("2025-03-01 Q1／Q2： plan.srt"));
    record.title.clear();
    // With no title, the name falls back to "transcript" after the date.
    EXPECT_EQ(Exporter::fileName(record, ExportFormat::markdown),
              QStringLiteral("2025-03-01 transcript.md"));
    // Late evening in UTC is already the next day here.
    record.start = QDateTime::fromString(QStringLiteral("2025-03-01T20:00:00Z"), Qt::ISODate);
    EXPECT_EQ(Exporter::fileName(record, ExportFormat::text),
              QStringLiteral("2025-03-02 transcript.txt"));

    // Each format must survive the trip to its raw value and back.
    for (auto format : allExportFormats) {
        EXPECT_EQ(exportFormatFromRaw(rawValue(format)), format);
    }
    EXPECT_FALSE(exportFormatFromRaw(QStringLiteral("docx")));
    EXPECT_EQ(contentType(ExportFormat::pdf), QStringLiteral("application/pdf"));
    EXPECT_TRUE(isSubtitle(ExportFormat::vtt));
    EXPECT_FALSE(isSubtitle(ExportFormat::text));
}

TEST_F(ExporterText, WritesEachExportIntoAPrivateFolderOfItsOwn) {
    QTemporaryDir temp;
    // Qt takes its temporary folder from TMPDIR on Unix, so the exports land in a folder that is
    // removed with the test. The variable is cleared before the first ASSERT, since a failing one
    // returns at once and would leave it set for later tests.
    qputenv("TMPDIR", temp.path().toUtf8());
    auto first = Exporter::write(meeting(), ExportFormat::srt, QStringLiteral("zh"));
    auto second = Exporter::write(meeting(), ExportFormat::srt, QStringLiteral("zh"));
    qunsetenv("TMPDIR");
    ASSERT_TRUE(first.has_value()) << first.error().toStdString();
    ASSERT_TRUE(second.has_value());
    QFileInfo a(*first), b(*second);
    EXPECT_EQ(a.fileName(), QStringLiteral("2025-03-01 周会.srt"));
    // Both exports have the same file name, so only separate folders keep the second from
    // overwriting the first.
    EXPECT_NE(a.absolutePath(), b.absolutePath());
    // The parent is compared in canonical form, which matters where the temporary path goes
    // through a symbolic link.
    EXPECT_EQ(QFileInfo(a.absolutePath()).absolutePath(), QDir(temp.path()).canonicalPath());
    EXPECT_TRUE(QFileInfo(a.absolutePath()).fileName().startsWith(QStringLiteral("export-")));
    struct stat folder{};
    ASSERT_EQ(::stat(QFile::encodeName(a.absolutePath()).constData(), &folder), 0);
    // Only the owner may enter or list the folder, as it holds a meeting's transcript.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    QFile file(*first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), Exporter::srt(meeting()).toUtf8());

    // No folder can be made under /proc, not even by root, so this write has to fail and report an
    // error instead of a path.
    qputenv("TMPDIR", "/proc/no-such-place");
    EXPECT_FALSE(Exporter::write(meeting(), ExportFormat::text, QStringLiteral("zh")).has_value());
    qunsetenv("TMPDIR");
}

TEST_F(ExporterText, PdfRunsStyleNotesAndTranscript) {
    TranscriptRecord record = meeting();
    record.project = QStringLiteral("R- D");
    record.notes = QStringLiteral("## **Decisions**\nship it");
    auto runs = Exporter::pdfText(record, QStringLiteral("ja"));
    QString all;
    for (const auto& run : runs) {
        all += run.text;
        // Every run has to name the face of the language passed in; "ja" asks for the Japanese one
        // although the title is Chinese.
        EXPECT_TRUE(run.font.families().contains(QStringLiteral("Noto Sans CJK JP")));
    }
    EXPECT_TRUE(all.startsWith(QStringLiteral("周会\n项目 / Project: RD\n")));
    EXPECT_TRUE(all.contains(QStringLiteral(
        "\nDecisions\nship it\n\n转写 / Transcript\n\n[00:05] A：hello\n　→ 你好\n")));
    auto heading =
        std::ranges::find(runs, QStringLiteral("Decisions\n"), &Exporter::StyledRun::text);
    // Checked before it is dereferenced. The heading is found by its bare text, which also shows
    // that the ## and ** marks were taken off.
    ASSERT_NE(heading, runs.end());
    EXPECT_TRUE(heading->font.bold());
    EXPECT_DOUBLE_EQ(runs.front().font.pointSizeF(), 18);
    EXPECT_DOUBLE_EQ(runs[1].font.pointSizeF(), 9);
    auto translation =
        std::ranges::find(runs, QStringLiteral("　→ 你好\n"), &Exporter::StyledRun::text);
    ASSERT_NE(translation, runs.end());
    // The translation is set in grey. QColor stores its channels as integers, so the value is only
    // close to 0.45.
    EXPECT_NEAR(translation->color.redF(), 0.45, 0.01);
}

// pdfinfo and pdftotext of poppler read the file back.
QString poppler(const QString& tool, const QStringList& args) {
    QProcess process;
    process.start(tool, args);
    // ASSERT needs a function that returns void, so a failure is only recorded here and the caller
    // goes on with whatever output there is. A tool that cannot be started fails this check too.
    EXPECT_TRUE(process.waitForFinished(60'000)) << tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

class ExporterPdf : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApp(); }

    QString save(const QByteArray& pdf) {
        QString path = dir.filePath(QStringLiteral("out.pdf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed, and so flushed, when it goes out of scope, before the caller hands
        // the path to a tool. The name is fixed, so a second save in one test replaces the first.
        file.write(pdf);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(ExporterPdf, AShortRecordIsOneA4Page) {
    QString path = save(Exporter::pdf(meeting(), QStringLiteral("zh")));
    QString info = poppler(QStringLiteral("pdfinfo"), {path});
    // The newline after the 1 keeps a count such as 10 or 12 from matching.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        << info.toStdString();
    // Qt's PDF writer rounds the page box to whole points.
    EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts"))) << info.toStdString();
    QString text = poppler(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (const char* piece :
         {"周会", "Project: Alpha", "转写 / Transcript", "A：hello", "你好", "late"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(piece))) << piece << "\n" << text.toStdString();
    }
}

// Latin text, digits and Chinese all in the interface language's CJK face, embedded; the
// digits and letters are still read back as text.
TEST_F(ExporterPdf, EveryLanguageIsSetInTheProgramsOwnFaceEmbedded) {
    const struct {
        const char* lang;
        const char* face;
    } cases[] = {{"en", "NotoSansCJKsc"}, {"zh", "NotoSansCJKsc"}, {"ja", "NotoSansCJKjp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        QString path = save(Exporter::pdf(meeting(), QString::fromLatin1(c.lang)));
        // After the two header lines, one line per font: its name first, and its "emb sub uni"
        // columns before the two of its object's number.
        const QStringList fonts =
            poppler(QStringLiteral("pdffonts"), {path}).split(u'\n', Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(fonts.isEmpty());
        for (const QString& font : fonts) {
            const QStringList columns = font.split(u' ', Qt::SkipEmptyParts);
            ASSERT_GE(columns.size(), 6) << font.toStdString();
            // An embedded subset carries a tag in front of the font's name, so the face is looked
            // for inside the column.
            EXPECT_TRUE(columns.front().contains(QString::fromLatin1(c.face)))
                << font.toStdString();
            // Counted from the end because the font type can itself contain a blank. In a row of
            // nine columns, the embedded flag is at index 4 and the text map flag at index 6.
            EXPECT_EQ(columns[columns.size() - 5], "yes") << "embedded: " << font.toStdString();
            EXPECT_EQ(columns[columns.size() - 3], "yes")
                << "with its text map: " << font.toStdString();
        }
        const QString text = poppler(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        for (const char* piece : {"[00:05]", "Room 1", "[1:02:05]", "你好"}) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(piece))) << piece << "\n"
                                                                 << text.toStdString();
        }
    }
}

TEST_F(ExporterPdf, ALongRecordContinuesOnFurtherPagesWithoutLosingLines) {
    TranscriptRecord record = meeting();
    record.lines.clear();
    for (int i = 0; i < 300; ++i) {
        // Each line carries its own number, so a line lost or repeated where a page breaks can be
        // told by name.
        record.lines.push_back(Line{.t = 10.0 * i,
                                    .speaker = QStringLiteral("说话人"),
                                    .text = QStringLiteral("line%1 会议内容").arg(i)});
    }
    QString path = save(Exporter::pdf(record, QStringLiteral("zh")));
    QString info = poppler(QStringLiteral("pdfinfo"), {path});
    auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pages.hasMatch());
    EXPECT_GT(pages.captured(1).toInt(), 3);
    QString text = poppler(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    for (int i = 0; i < 300; ++i) {
        // The blank after the number keeps "line1 " from also matching line10 or line100.
        EXPECT_EQ(text.count(QStringLiteral("line%1 ").arg(i)), 1) << i;
    }
}

} // namespace
} // namespace corvela

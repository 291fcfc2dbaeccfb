#include "records/PdfPages.h"
#include "records/PdfJoin.h"

#include "RecordsTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace corvela {
namespace {

using Line = TranscriptRecord::Line;

// The export made the simple way: one text document paginated by its own layout and drawn page
// by page with a window per page. The threaded pages must look the same and read the same.
QByteArray drawDocument(const std::vector<Exporter::StyledRun>& runs) {
    constexpr double pageWidth = 595.2, pageHeight = 841.8;
    constexpr double insetX = 50, insetY = 54;
    QByteArray bytes;
    QBuffer sink(&bytes);
    EXPECT_TRUE(sink.open(QIODevice::WriteOnly));
    QPdfWriter writer(&sink);
    writer.setPageSize(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point, QString(),
                                 QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QString());
    const double scale = writer.resolution() / 72.0;
    const QSizeF frame((pageWidth - 2 * insetX) * scale, (pageHeight - 2 * insetY) * scale);
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&writer);
    document.setDocumentMargin(0);
    document.setPageSize(frame);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const auto& run : runs) {
        QTextCharFormat format;
        format.setFont(run.font);
        format.setForeground(run.color);
        cursor.insertText(run.text, format);
    }
    cursor.endEditBlock();
    QPainter painter(&writer);
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0) {
            writer.newPage();
        }
        painter.save();
        painter.translate(insetX * scale, insetY * scale - page * frame.height());
        document.drawContents(&painter,
                              QRectF(0, page * frame.height(), frame.width(), frame.height() - 1));
        painter.restore();
    }
    painter.end();
    return bytes;
}

// On a thread of its own, as the pages are made: a thread's font cache keeps the faces of its
// earlier exports.
QByteArray documentPdf(const std::vector<Exporter::StyledRun>& runs) {
    QByteArray out;
    std::unique_ptr<QThread> thread(QThread::create([&] { out = drawDocument(runs); }));
    thread->start();
    thread->wait();
    return out;
}

QByteArray run(const QString& tool, const QStringList& args) {
    QProcess process;
    process.start(tool, args);
    EXPECT_TRUE(process.waitForFinished(120'000)) << tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// A file's pages as pdftotext reads them, and as pdftoppm draws them in grey at 36 dpi.
struct Reading {
    QStringList pages;
    std::vector<QByteArray> pixels;
};

Reading read(const QByteArray& pdf, const QString& name) {
    QTemporaryDir dir;
    const QString path = dir.filePath(name + QStringLiteral(".pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    Reading out;
    out.pages = QString::fromUtf8(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}))
                    .split(QLatin1Char('\f'));
    out.pages.removeLast(); // after the last page's form feed
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("36"), QStringLiteral("-gray"), path,
         dir.filePath(QStringLiteral("page"))});
    const auto images =
        QDir(dir.path()).entryList({QStringLiteral("page*.pgm")}, QDir::Files, QDir::Name);
    for (const auto& image : images) {
        QFile pixels(dir.filePath(image));
        EXPECT_TRUE(pixels.open(QIODevice::ReadOnly));
        out.pixels.push_back(pixels.readAll());
    }
    return out;
}

// A meeting that fills many pages: wrapped lines of both scripts, a word longer than a line,
// a text with its own paragraph ends, lines without speaker or text, and notes.
TranscriptRecord longMeeting() {
    TranscriptRecord record;
    record.title = QStringLiteral("季度规划 Quarterly planning with a title long enough to wrap "
                                  "onto a second line of the page");
    record.project = QStringLiteral("Alpha");
    record.start = QDateTime::fromString(QStringLiteral("2025-03-01T01:30:00Z"), Qt::ISODate);
    record.end = record.start.addSecs(3 * 3600);
    record.notes =
        QStringLiteral("## 笔记 / Notes\n\n- **Decision**: ship in May\n- 待办：发送报告\n");
    const QString speakers[] = {QStringLiteral("王小明"), QStringLiteral("Alice"), QString()};
    for (int i = 0; i < 1'300; ++i) {
        QString text;
        switch (i % 7) {
        case 0:
            text = QStringLiteral("Let us review the budget and the timeline again next week.");
            break;
        case 1:
            text = QStringLiteral("我们下周再讨论这个预算问题，然后确定时间表。").repeated(4);
            break;
        case 2:
            text = QStringLiteral("word ").repeated(40) + QStringLiteral("x").repeated(140);
            break;
        case 3:
            text = QStringLiteral("first\nsecond\r\nthird\rfourth");
            break;
        case 4:
            text = QString();
            break;
        default:
            text = QStringLiteral("line %1 会议内容 with more words").arg(i);
        }
        Line line{.t = i * 7.5 + 1, .text = text};
        if (!speakers[i % 3].isEmpty()) {
            line.speaker = speakers[i % 3];
        }
        if (i % 2 == 0) {
            line.translation = QStringLiteral("我们下周再看一下预算和时间表。");
        }
        record.lines.push_back(std::move(line));
    }
    return record;
}

TranscriptRecord shortMeeting() {
    TranscriptRecord record;
    record.title = QStringLiteral("周会");
    record.project = QStringLiteral("Alpha");
    record.start = QDateTime::fromString(QStringLiteral("2025-03-01T01:30:00Z"), Qt::ISODate);
    record.end = record.start.addSecs(600);
    record.lines = {Line{.t = 5, .speaker = QStringLiteral("A"), .text = QStringLiteral("hello")}};
    return record;
}

class PdfPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApp(); }
};

TEST_F(PdfPagesTest, PagesReadAndLookAsOneDocumentPaginatedByItsOwnLayout) {
    const struct {
        const char* name;
        TranscriptRecord record;
        QString language;
        int threads;
    } cases[] = {
        {"long, one thread", longMeeting(), QStringLiteral("zh"), 1},
        {"long, four threads", longMeeting(), QStringLiteral("zh"), 4},
        {"long, Japanese face, three threads", longMeeting(), QStringLiteral("ja"), 3},
        {"short", shortMeeting(), QStringLiteral("zh"), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto runs = Exporter::pdfText(c.record, c.language);
        const Reading expected = read(documentPdf(runs), QStringLiteral("document"));
        const Reading actual = read(PdfPages::render(runs, c.threads), QStringLiteral("pages"));
        ASSERT_EQ(actual.pages.size(), expected.pages.size());
        ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
        for (qsizetype page = 0; page < expected.pages.size(); ++page) {
            // The one document also draws, clipped away above the window, the last line of the
            // page before when its paragraph goes on (its layout starts drawing at the last line
            // above the window), so its text of that page begins with that line again.
            QString text = expected.pages[page];
            if (page > 0 && text != actual.pages[page]) {
                const QString before = actual.pages[page - 1].trimmed().section(u'\n', -1);
                if (text.startsWith(before + u'\n')) {
                    text.remove(0, before.size() + 1);
                }
            }
            EXPECT_EQ(actual.pages[page].toStdString(), text.toStdString()) << "page " << page + 1;
            EXPECT_TRUE(actual.pixels[page] == expected.pixels[page]) << "page " << page + 1;
        }
    }
}

TEST_F(PdfPagesTest, ALongRecordIsDrawnInPartsJoinedIntoOneFile) {
    const auto runs = Exporter::pdfText(longMeeting(), QStringLiteral("zh"));
    const QByteArray pdf = PdfPages::render(runs, 4);
    // Each part brings its own subsets of the two faces, regular and bold; their tags must
    // differ.
    QSet<QByteArray> tags;
    qsizetype subsets = 0;
    for (qsizetype at = pdf.indexOf("/FontName /"); at >= 0;
         at = pdf.indexOf("/FontName /", at + 1)) {
        tags.insert(pdf.mid(at + 11, 7));
        ++subsets;
    }
    EXPECT_EQ(subsets, 8);
    EXPECT_EQ(tags.size(), subsets);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("joined.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {file.fileName()}));
    EXPECT_FALSE(info.contains(QStringLiteral("Syntax Error"))) << info.toStdString();
}

// The faces a thread picked for one language's export do not stay for the next one's.
TEST_F(PdfPagesTest, AJapaneseExportAfterAChineseOneUsesTheJapaneseFaces) {
    const QByteArray chinese = Exporter::pdf(longMeeting(), QStringLiteral("zh"));
    const QByteArray japanese = Exporter::pdf(longMeeting(), QStringLiteral("ja"));
    for (const auto& [pdf, face, other] :
         {std::tuple{chinese, "CJKsc", "CJKjp"}, std::tuple{japanese, "CJKjp", "CJKsc"}}) {
        EXPECT_TRUE(pdf.contains(face)) << face;
        EXPECT_FALSE(pdf.contains(other)) << face;
    }
}

TEST_F(PdfPagesTest, PartsThatAreNotTheWritersFilesAreNotJoined) {
    const QByteArray part =
        PdfPages::render(Exporter::pdfText(shortMeeting(), QStringLiteral("zh")), 1);
    ASSERT_FALSE(part.isEmpty());
    EXPECT_EQ(PdfJoin::join({part}), part);
    QByteArray noTrailer = part;
    noTrailer.replace("startxref", "startxrxf");
    QByteArray noCatalog = part;
    noCatalog.replace("/Pages ", "/Pagez ");
    for (const QByteArray& broken :
         {QByteArray("not a pdf"), noTrailer, noCatalog, part.left(part.size() / 2)}) {
        EXPECT_TRUE(PdfJoin::join({part, broken}).isEmpty()) << broken.left(40).toStdString();
    }
    EXPECT_FALSE(PdfJoin::join({part, part}).isEmpty());
}

} // namespace
} // namespace corvela

#include "records/PdfPages.h"

#include "records/PdfJoin.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <latch>
#include <memory>
#include <span>

namespace corvela {

namespace {

constexpr double pageWidth = 595.2, pageHeight = 841.8; // A4 in points
constexpr double insetX = 50, insetY = 54;

struct Style {
    QFont font;
    QColor color;
};

// A run's text up to a paragraph's end.
struct Piece {
    QStringView text;
    int style = 0;
};

// A paragraph: its pieces, and the style of the paragraph end before it (which sizes an empty
// paragraph's line); the first paragraph has none (-1).
struct Paragraph {
    int firstPiece = 0;
    int endPiece = 0;
    int endStyle = -1;
};

struct Content {
    std::vector<Style> styles;
    std::vector<Piece> pieces;
    std::vector<Paragraph> paragraphs;
};

// A line in 1/64 device units, as the layout measures it: its height, the distance to the
// next line's top, and where it goes.
struct Line {
    int paragraph = 0;
    int index = 0;
    qint64 height = 0;
    qint64 step = 0;
    int page = 0;
    qint64 top = 0; // from the top of its page's frame
};

qint64 sixtyFourths(double units) {
    return std::llround(units * 64);
}

// Where a document's cursor ends a paragraph when text is inserted.
bool endsParagraph(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c.unicode() == 0xfdd0 || c.unicode() == 0xfdd1;
}

Content contentOf(const std::vector<Exporter::StyledRun>& runs) {
    Content content;
    content.paragraphs.push_back({});
    for (const auto& run : runs) {
        auto same = std::ranges::find_if(content.styles, [&](const Style& style) {
            return style.color == run.color && style.font == run.font;
        });
        if (same == content.styles.end()) {
            same = content.styles.insert(content.styles.end(), {run.font, run.color});
        }
        const int style = int(same - content.styles.begin());
        const QStringView text = run.text;
        qsizetype from = 0;
        for (qsizetype at = 0; at < text.size(); ++at) {
            if (!endsParagraph(text[at])) {
                continue;
            }
            if (at > from) {
                content.pieces.push_back({text.sliced(from, at - from), style});
            }
            if (text[at] == QLatin1Char('\r') && at + 1 < text.size() &&
                text[at + 1] == QLatin1Char('\n')) {
                ++at;
            }
            const int pieces = int(content.pieces.size());
            content.paragraphs.back().endPiece = pieces;
            content.paragraphs.push_back({pieces, pieces, style});
            from = at + 1;
        }
        if (from < text.size()) {
            content.pieces.push_back({text.sliced(from), style});
        }
    }
    content.paragraphs.back().endPiece = int(content.pieces.size());
    return content;
}

void setUp(QPdfWriter& writer) {
    writer.setPageSize(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point, QString(),
                                 QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QString());
}

// The text frame of a page in the writer's device units.
QSizeF frameOf(const QPdfWriter& writer) {
    const double scale = writer.resolution() / 72.0;
    return {(pageWidth - 2 * insetX) * scale, (pageHeight - 2 * insetY) * scale};
}

// Fills `document` with the paragraphs [from, to), laid out in the writer's units as one page
// of the frame's width and unbounded height. The formats are the thread's own: a format keeps
// the font it last made, which is not for two threads at once.
void fill(QTextDocument& document, QPdfWriter& writer, const Content& content, int from, int to) {
    std::vector<QTextCharFormat> formats;
    for (const auto& style : content.styles) {
        QTextCharFormat format;
        format.setFont(style.font);
        format.setForeground(style.color);
        formats.push_back(format);
    }
    document.documentLayout()->setPaintDevice(&writer);
    document.setDocumentMargin(0);
    document.setTextWidth(frameOf(writer).width());
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (int p = from; p < to; ++p) {
        const Paragraph& paragraph = content.paragraphs[p];
        if (p > from) {
            cursor.insertBlock(QTextBlockFormat(), formats[paragraph.endStyle]);
        } else if (paragraph.endStyle >= 0) {
            cursor.setBlockCharFormat(formats[paragraph.endStyle]);
        }
        for (int i = paragraph.firstPiece; i < paragraph.endPiece; ++i) {
            const Piece& piece = content.pieces[i];
            cursor.insertText(piece.text.toString(), formats[piece.style]);
        }
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(true);
    }
    cursor.endEditBlock();
    document.documentLayout()->documentSize(); // lays out whatever is left
}

// Lays out the paragraphs [from, to) in `document` and gives their lines; the paragraph after
// them, when there is one, gives the last line's step. The document keeps its glyphs for
// drawing.
std::vector<Line> measure(QTextDocument& document, QPdfWriter& writer, const Content& content,
                          int from, int to) {
    const int end = std::min(to + 1, int(content.paragraphs.size()));
    fill(document, writer, content, from, end);
    std::vector<Line> lines;
    int paragraph = from;
    for (QTextBlock block = document.begin(); block.isValid() && paragraph < end;
         block = block.next(), ++paragraph) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qint64 top = sixtyFourths(layout->position().y() + line.y());
            if (!lines.empty()) {
                lines.back().step = top - lines.back().top;
            }
            if (paragraph == to) {
                return lines;
            }
            lines.push_back({.paragraph = paragraph,
                             .index = i,
                             .height = sixtyFourths(line.height()),
                             .step = sixtyFourths(line.height()),
                             .top = top});
        }
    }
    return lines;
}

// Puts each line on its page: one that would cross the frame's end starts the next page,
// unless it is taller than a page. Returns the page count.
int paginate(std::vector<Line>& lines, qint64 frameHeight) {
    qint64 y = 0;
    qint64 bottom = frameHeight;
    int page = 0;
    for (auto& line : lines) {
        while (y + line.height > bottom && frameHeight >= line.height) {
            ++page;
            bottom += frameHeight;
            y = bottom - frameHeight;
        }
        line.page = page;
        line.top = y - (bottom - frameHeight);
        y += line.step;
    }
    return page + 1;
}

// Paragraphs laid out in a document, from its first one.
struct Laid {
    const QTextDocument* document = nullptr;
    int firstParagraph = 0;
};

// Draws the pages [first, end), which hold `lines`, into the painter's writer. The lines of
// paragraphs before `own`'s first come from `before`.
bool draw(QPainter& painter, QPdfWriter& writer, std::span<const Line> lines, int first, int end,
          Laid before, Laid own) {
    const double scale = writer.resolution() / 72.0;
    struct Walk {
        QTextBlock block;
        int paragraph = 0;
    };
    Walk walks[] = {
        {before.document ? before.document->begin() : QTextBlock(), before.firstParagraph},
        {own.document->begin(), own.firstParagraph}};
    auto line = lines.begin();
    for (int page = first; page < end; ++page) {
        if (page > first && !writer.newPage()) {
            return false;
        }
        painter.save();
        painter.translate(insetX * scale, insetY * scale);
        for (; line != lines.end() && line->page == page; ++line) {
            Walk& walk = walks[line->paragraph >= own.firstParagraph ? 1 : 0];
            for (; walk.paragraph < line->paragraph && walk.block.isValid(); ++walk.paragraph) {
                walk.block = walk.block.next();
            }
            if (!walk.block.isValid() || line->index >= walk.block.layout()->lineCount()) {
                return false;
            }
            const QTextLayout* layout = walk.block.layout();
            const QTextLine text = layout->lineAt(line->index);
            text.draw(&painter, QPointF(layout->position().x(), line->top / 64.0 - text.y()));
        }
        painter.restore();
    }
    return true;
}

// A thread's share: the paragraphs it measures, then the pages it draws into its own writer.
struct Share {
    int firstParagraph = 0;
    int endParagraph = 0;
    std::vector<Line> lines;
    int firstPage = 0;
    int endPage = 0;
    QByteArray bytes;
    bool drawn = false;
};

} // namespace

QByteArray PdfPages::render(const std::vector<Exporter::StyledRun>& runs, int threads) {
    const Content content = contentOf(runs);
    const int paragraphs = int(content.paragraphs.size());
    // Below some hundreds of paragraphs a thread costs more than it saves.
    constexpr int paragraphsPerThread = 400;
    const int count = std::clamp(paragraphs / paragraphsPerThread, 1, std::max(1, threads));
    std::vector<Share> shares(count);
    qsizetype characters = 0;
    for (const auto& piece : content.pieces) {
        characters += piece.text.size() + 1;
    }
    // Shares of about equal text; each paragraph counts a line's worth for its end.
    {
        int share = 0;
        qsizetype seen = 0;
        for (int p = 0; p < paragraphs && share + 1 < count; ++p) {
            const Paragraph& paragraph = content.paragraphs[p];
            for (int i = paragraph.firstPiece; i < paragraph.endPiece; ++i) {
                seen += content.pieces[i].text.size();
            }
            seen += 1;
            if (seen * count >= characters * (share + 1)) {
                shares[share].endParagraph = p + 1;
                shares[++share].firstParagraph = p + 1;
            }
        }
        shares.resize(share + 1);
        shares.back().endParagraph = paragraphs;
    }

    std::latch measured(qsizetype(shares.size()));
    std::latch paginated(1);
    int pages = 0;
    std::vector<Line> lines;
    bool laidOut = true;
    auto work = [&](Share& share, bool lead) {
        QBuffer sink(&share.bytes);
        sink.open(QIODevice::WriteOnly);
        QPdfWriter writer(&sink);
        setUp(writer);
        QTextDocument own;
        share.lines = measure(own, writer, content, share.firstParagraph, share.endParagraph);
        if (!lead) {
            measured.count_down();
            paginated.wait();
        } else {
            measured.arrive_and_wait();
            for (auto& each : shares) {
                lines.insert(lines.end(), each.lines.begin(), each.lines.end());
            }
            laidOut = !lines.empty();
            if (laidOut) {
                pages = paginate(lines, sixtyFourths(frameOf(writer).height()));
                // Each share draws from the page of its first line to the next share's, so
                // it has laid out nearly every line it draws.
                int next = pages;
                for (auto each = shares.rbegin(); each != shares.rend(); ++each) {
                    auto first =
                        std::ranges::lower_bound(lines, each->firstParagraph, {}, &Line::paragraph);
                    each->endPage = next;
                    each->firstPage = first == lines.end() ? next : std::min(first->page, next);
                    next = each->firstPage;
                }
                shares.front().firstPage = 0;
            }
            paginated.count_down();
        }
        if (!laidOut || share.firstPage >= share.endPage) {
            return;
        }
        auto first = std::ranges::lower_bound(lines, share.firstPage, {}, &Line::page);
        auto end = std::ranges::lower_bound(lines, share.endPage, {}, &Line::page);
        // The lines of earlier shares on this share's first page.
        QTextDocument before;
        Laid earlier;
        if (first != end && first->paragraph < share.firstParagraph) {
            fill(before, writer, content, first->paragraph, share.firstParagraph);
            earlier = {&before, first->paragraph};
        }
        QPainter painter;
        if (first == end || !painter.begin(&writer)) {
            return;
        }
        share.drawn = draw(painter, writer, std::span<const Line>(first, end), share.firstPage,
                           share.endPage, earlier, {&own, share.firstParagraph});
        share.drawn = painter.end() && share.drawn;
    };

    // Every share runs on a thread of its own, the first included: a thread's font cache keeps
    // the faces an earlier export picked (the CJK fallback of another language's face), and the
    // caller's thread may have one.
    std::vector<std::unique_ptr<QThread>> helpers;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        helpers.emplace_back(QThread::create([&, i] { work(shares[i], i == 0); }));
        helpers.back()->start();
    }
    for (auto& helper : helpers) {
        helper->wait();
    }

    std::vector<QByteArray> parts;
    for (auto& share : shares) {
        if (share.firstPage < share.endPage) {
            if (!share.drawn) {
                return {};
            }
            parts.push_back(std::move(share.bytes));
        }
    }
    if (parts.empty()) {
        return {};
    }
    QByteArray joined = PdfJoin::join(parts);
    // Should the writer ever lay its files out otherwise, one writer draws every page.
    if (joined.isEmpty() && parts.size() > 1) {
        return render(runs, 1);
    }
    return joined;
}

} // namespace corvela

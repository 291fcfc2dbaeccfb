/*
 * Checks the rich text that MarkdownParser makes from Markdown, block by block. The parse wrapper
 * supplies a fixed theme whose colours can be recognised in the expected HTML. The tests go from
 * exact output for each node type, through links and images that are kept or reduced to their
 * text, to input deep or long enough to reach the parser's limits. For those limits the nesting
 * helper scans the finished HTML, so it does not rely on the parser's own counting.
 */
#include "markdown/screens/MarkdownParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace Qt::StringLiterals;

using Kind = MarkdownBlock::Kind;

// Three different colours show which setting landed where: #112233 behind code, #445566 on table
// borders, #778899 on quotes. With no link colour and no image folder, links carry no style and
// images are not shown.
MarkdownTheme theme() {
    return {QColor(0x11, 0x22, 0x33), QColor(0x44, 0x55, 0x66), QColor(0x77, 0x88, 0x99), {}};
}

std::vector<MarkdownBlock> parse(const QString& text, const MarkdownTheme& t = theme()) {
    return MarkdownParser::parse(text, t);
}

// The deepest nesting of the given tags in `html`.
int nesting(const QString& html, const QStringList& opens, const QStringList& closes) {
    int depth = 0;
    int deepest = 0;
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html[i] != u'<') {
            continue;
        }
        const QStringView rest = QStringView(html).mid(i);
        // Openings are matched as prefixes: the ol entry lacks its closing bracket so that it also
        // finds a list with a start attribute, while the b entry includes it so that blockquote
        // and br are not counted as bold.
        for (const QString& open : opens) {
            if (rest.startsWith(open)) {
                deepest = std::max(deepest, ++depth);
            }
        }
        for (const QString& close : closes) {
            if (rest.startsWith(close)) {
                --depth;
            }
        }
    }
    return deepest;
}

struct Case {
    const char* markdown;
    Kind kind;
    const char* html; // the block's whole rich text
};

// Every node type the parser and its extensions produce, drawn once.
TEST(MarkdownParserTest, DrawsEveryNodeType) {
    // A list made up of tasks alone is drawn as divs without bullets, but one ordinary item turns
    // it back into a bulleted list with the box as text. Blank lines between ordinary items wrap
    // their texts in paragraphs. Raw HTML is escaped: a block of it is drawn like code, inline
    // tags appear as text.
    const Case cases[] = {
        {"plain *emph* **strong** `code` ~~gone~~", Kind::Paragraph,
         "<p>plain <i>emph</i> <b>strong</b> <code>code</code> <s>gone</s></p>"},
        {"# Title", Kind::Heading, "<h1 style=\"font-size:x-large\">Title</h1>"},
        {"## Heading", Kind::Heading, "<h2 style=\"font-size:large\">Heading</h2>"},
        {"#### Small", Kind::Heading, "<h4 style=\"font-size:medium\">Small</h4>"},
        {"####### seven", Kind::Paragraph, "<p>####### seven</p>"},
        {"- a\n- b", Kind::List, "<ul><li>a</li><li>b</li></ul>"},
        {"3. c\n4. d", Kind::List, "<ol start=\"3\"><li>c</li><li>d</li></ol>"},
        {"- [ ] open\n- [x] done", Kind::List,
         "<div style=\"margin-left:12px\"><div>☐ open</div><div>☑ done</div></div>"},
        {"- [ ] open\n- plain", Kind::List, "<ul><li>☐ open</li><li>plain</li></ul>"},
        {"- [ ] open\n\n- [x] done\n\n  more", Kind::List,
         "<div style=\"margin-left:12px\"><div>☐ open</div><div>☑ done<p>more</p></div></div>"},
        {"- a\n\n- b", Kind::List, "<ul><li><p>a</p></li><li><p>b</p></li></ul>"},
        {"```\nx < y\n```", Kind::Code, "<pre style=\"background-color:#112233\">x &lt; y</pre>"},
        {"> quoted", Kind::Quote, "<blockquote style=\"color:#778899\"><p>quoted</p></blockquote>"},
        {"---", Kind::Rule, "<hr/>"},
        {"line one  \nline two\nthree", Kind::Paragraph, "<p>line one<br/>line two three</p>"},
        {"| a | b |\n|:-:|--:|\n| 1 | 2 |", Kind::Table,
         "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
         "style=\"border-collapse:collapse;border-color:#445566\">"
         "<tr><th align=\"center\">a</th><th align=\"right\">b</th></tr>"
         "<tr><td align=\"center\">1</td><td align=\"right\">2</td></tr></table>"},
        {"see https://example.org/x now", Kind::Paragraph,
         "<p>see <a href=\"https://example.org/x\">https://example.org/x</a> now</p>"},
        {"[at 10:02](pelnor://t/1700000000)", Kind::Paragraph,
         "<p><a href=\"pelnor://t/1700000000\">at 10:02</a></p>"},
        {"<div onclick=\"x\">raw</div>", Kind::Html,
         "<pre style=\"background-color:#112233\">&lt;div "
         "onclick=&quot;x&quot;&gt;raw&lt;/div&gt;</pre>"},
        {"a <b>bold</b> & c", Kind::Paragraph, "<p>a &lt;b&gt;bold&lt;/b&gt; &amp; c</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        const auto blocks = parse(QString::fromUtf8(c.markdown));
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].kind, c.kind);
        EXPECT_EQ(blocks[0].html.toStdString(), c.html);
    }
}

TEST(MarkdownParserTest, LinksInTableCellsAndListItemsStayLinks) {
    const auto table = parse(u"| who | where |\n|---|---|\n| Ann | [notes](pelnor://t/12) |"_s);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_TRUE(table[0].html.contains(u"<td><a href=\"pelnor://t/12\">notes</a></td>"_s));
    // The indented item belongs to the outer list, so a single block has to hold both links.
    const auto list = parse(u"- [site](https://example.org)\n  - [deeper](mailto:a@example.org)"_s);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].html.contains(u"<a href=\"https://example.org\">site</a>"_s));
    EXPECT_TRUE(list[0].html.contains(u"<a href=\"mailto:a@example.org\">deeper</a>"_s));

    // The palette's link colour, where the view gives one: the default blue is unreadable on
    // a dark base.
    MarkdownTheme coloured = theme();
    coloured.link = QColor(0x4d, 0xa3, 0xff);
    const auto linked = parse(u"[at](https://example.org/x)"_s, coloured);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].html.toStdString(),
              "<p><a href=\"https://example.org/x\" style=\"color:#4da3ff\">at</a></p>");
}

TEST(MarkdownParserTest, RefusedLinkTargetsBecomePlainText) {
    for (const char* markdown :
         {"[x](javascript:alert(1))", "[x](file:///etc/passwd)", "[x](<http://a\x01.b>)",
          "[x](data:text/html,hi)", "[x](relative/path.md)"}) {
        SCOPED_TRACE(markdown);
        const auto blocks = parse(QString::fromUtf8(markdown));
        ASSERT_EQ(blocks.size(), 1u);
        // Refusal drops the anchor alone; the label x must still be there to read.
        EXPECT_FALSE(blocks[0].html.contains(u"<a "_s)) << blocks[0].html.toStdString();
        EXPECT_TRUE(blocks[0].html.contains(u'x'));
    }
}

TEST(MarkdownParserTest, ImagesLoadOnlyFromBelowTheImageFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + u"/kb"_s;
    QDir().mkpath(root);
    const QString inside = root + u"/chart.png"_s;
    const QString outside = dir.path() + u"/secret.png"_s;
    for (const QString& file : {inside, outside}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Three bytes of text are enough although they are no picture: the files only have to
        // exist, since the HTML names the path.
        f.write("png");
    }
    // This link lies in the image folder but points out of it. A check of the path's beginning
    // alone would let it through, so the real location has to be resolved first.
    QFile::link(outside, root + u"/escape.png"_s);
    MarkdownTheme t = theme();
    t.imageRoot = root;

    const auto shown = parse(u"![chart](%1)"_s.arg(inside), t);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].html.contains(u"<img src=\"file://%1\"/>"_s.arg(inside)))
        << shown[0].html.toStdString();
    EXPECT_FALSE(shown[0].html.contains(u"chart</"_s));

    // The third path begins with the root but climbs out of it, the fourth is remote, and
    // chart.png does exist in the root but is given without its folder. For each of them the alt
    // text takes the image's place.
    for (const QString& target : {outside, root + u"/escape.png"_s, root + u"/../secret.png"_s,
                                  u"https://tracker.example/pixel.png"_s, u"chart.png"_s}) {
        SCOPED_TRACE(target.toStdString());
        const auto blocks = parse(u"![alt text](%1)"_s.arg(target), t);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_FALSE(blocks[0].html.contains(u"<img"_s));
        EXPECT_TRUE(blocks[0].html.contains(u"alt text"_s));
    }
    // Without an image folder even the file accepted above is not shown.
    EXPECT_FALSE(parse(u"![c](%1)"_s.arg(inside), theme())[0].html.contains(u"<img"_s));
}

TEST(MarkdownParserTest, HostileTextIsBoundedAndKeepsItsWords) {
    // Nesting 10,000 deep: quotes, lists and emphasis are flattened past the view's depth.
    const QString quotes = QString(u"> "_s).repeated(10000) + u"deep"_s;
    const QString lists = QString(u"- "_s).repeated(10000) + u"level"_s;
    const QString emphasis =
        QString(u"*_"_s).repeated(5000) + u"x"_s + QString(u"_*"_s).repeated(5000);
    const QString links =
        QString(u"[a"_s).repeated(10000) + QString(u"](https://example.org)"_s).repeated(10000);
    for (const QString& text : {quotes, lists, emphasis, links}) {
        const auto blocks = parse(text);
        ASSERT_FALSE(blocks.empty());
        for (const MarkdownBlock& block : blocks) {
            EXPECT_LE(nesting(block.html, {u"<blockquote"_s}, {u"</blockquote>"_s}),
                      MarkdownParser::kMaxBlockNesting);
            EXPECT_LE(nesting(block.html, {u"<ul>"_s, u"<ol"_s}, {u"</ul>"_s, u"</ol>"_s}),
                      MarkdownParser::kMaxBlockNesting);
            EXPECT_LE(nesting(block.html, {u"<i>"_s, u"<b>"_s, u"<s>"_s, u"<a "_s},
                              {u"</i>"_s, u"</b>"_s, u"</s>"_s, u"</a>"_s}),
                      MarkdownParser::kMaxInlineNesting);
        }
    }
    // Flattening takes away levels, not text: the word at the innermost level is still there.
    EXPECT_TRUE(parse(quotes).back().html.contains(u"deep"_s));

    // 10 MB in one paragraph: split into plain paragraphs that together keep every word.
    const QString big = QString(u"word "_s).repeated(2 * 1024 * 1024);
    // 2,097,152 words of five characters, blank included, make 10,485,760 characters.
    const auto blocks = parse(big);
    ASSERT_GT(blocks.size(), 1u);
    qsizetype words = 0;
    for (const MarkdownBlock& block : blocks) {
        // The 16 extra characters leave room for the tags around a chunk; a pair of p tags takes
        // 7.
        EXPECT_LE(block.html.size(), MarkdownParser::kPlainChunkChars + 16);
        // A word cut in two would be counted in neither block, so the exact total also shows that
        // the splits fall between words.
        words += block.html.count(u"word"_s);
    }
    EXPECT_EQ(words, 2 * 1024 * 1024);
}

TEST(MarkdownParserTest, BrokenUtf8AndEmptyTextGiveNoSurprises) {
    EXPECT_TRUE(parse(QString()).empty());
    EXPECT_TRUE(parse(u"   \n\n"_s).empty());
    // fromUtf8 has already put replacement characters in place of the two invalid bytes, so the
    // parser gets a valid string; the text after them must survive.
    const auto blocks = parse(QString::fromUtf8("bad \xff\xfe bytes"));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].html.contains(u"bytes"_s));
}

} // namespace
} // namespace corvela

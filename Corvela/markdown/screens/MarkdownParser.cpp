/*
 * Turns Markdown into rich-text blocks by way of cmark's syntax tree. The parse function attaches
 * the extensions, builds the tree and hands each top-level node to one BlockWriter, which walks it
 * with cmark's iterator and collects HTML. On entering a container the writer adds the opening tag
 * and stacks the closing one; on leaving it takes that entry off again, so stack and walk have to
 * match exactly. Text from the Markdown is escaped on its way into the HTML, and links and images
 * are checked before they get a tag. A block whose HTML grows too long becomes plain paragraphs
 * instead.
 */
#include "markdown/screens/MarkdownParser.h"

#include "markdown/screens/MarkdownLink.h"
#include "runtime/EngineLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace corvela {
namespace {

using namespace Qt::StringLiterals;

// cmark's objects come from C and have to go back to their own free functions; with these deleters
// a unique_ptr does that on every way out of a scope.
struct ParserDeleter {
    void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
    void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterDeleter {
    void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};

// Extension nodes are recognised by name, since cmark assigns their type numbers when the
// extensions are registered and they cannot serve as case labels. A task item even shares
// CMARK_NODE_ITEM with ordinary items, so only the name "tasklist" tells them apart.
bool isType(cmark_node* node, const char* name) {
    const char* type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

QString literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

// Keeps Markdown content from being read as rich-text markup: "<b>" becomes "&lt;b&gt;" and shows
// as typed. Double quotes are replaced too, which the href and src attributes depend on.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Every letter of a block, without its markup, for a block too long to lay out.
QString plainText(cmark_node* block) {
    QString text;
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(block));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        // Containers are reported twice, on entry and on exit; counting only the entry adds each
        // line break once.
        if (event != CMARK_EVENT_ENTER) {
            continue;
        }
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK:
            text += literal(node);
            break;
        case CMARK_NODE_SOFTBREAK:
            text += u' ';
            break;
        case CMARK_NODE_LINEBREAK:
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            text += u'\n';
            break;
        default:
            break;
        }
    }
    return text;
}

// Cuts the text into consecutive paragraphs without gap or overlap; an empty text gives no blocks.
std::vector<MarkdownBlock> plainChunks(const QString& text) {
    std::vector<MarkdownBlock> blocks;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = std::min(text.size(), from + MarkdownParser::kPlainChunkChars);
        if (to < text.size()) {
            const qsizetype space = text.lastIndexOf(u' ', to);
            // A space is used only in the second half of the chunk, so that chunks do not get very
            // short and `to` always moves past `from`. With a limit of 100, a space at 80 ends the
            // first chunk after 81 characters, while a last space at 40 is ignored and the cut
            // falls at 100.
            if (space > from + MarkdownParser::kPlainChunkChars / 2) {
                to = space + 1;
            }
        }
        blocks.push_back({MarkdownBlock::Kind::Paragraph,
                          u"<p>"_s + escaped(text.mid(from, to - from)) + u"</p>"_s});
        from = to;
    }
    return blocks;
}

// A list whose every item is a task item.
bool allTasks(cmark_node* list) {
    for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
        if (!isType(item, "tasklist")) {
            return false;
        }
    }
    // A list without items would pass the loop untested; it does not count as a task list.
    return cmark_node_first_child(list) != nullptr;
}

// The table is asked for by name before the switch, which handles only cmark's built-in types.
// Anything without a case of its own is shown as a paragraph.
MarkdownBlock::Kind kindOf(cmark_node* node) {
    if (isType(node, "table")) {
        return MarkdownBlock::Kind::Table;
    }
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_HEADING:
        return MarkdownBlock::Kind::Heading;
    case CMARK_NODE_LIST:
        return MarkdownBlock::Kind::List;
    case CMARK_NODE_CODE_BLOCK:
        return MarkdownBlock::Kind::Code;
    case CMARK_NODE_BLOCK_QUOTE:
        return MarkdownBlock::Kind::Quote;
    case CMARK_NODE_THEMATIC_BREAK:
        return MarkdownBlock::Kind::Rule;
    case CMARK_NODE_HTML_BLOCK:
        return MarkdownBlock::Kind::Html;
    default:
        return MarkdownBlock::Kind::Paragraph;
    }
}

// Writes one top-level block; the walk is cmark's iterator, so no nesting depth can exhaust
// the stack.
class BlockWriter {
public:
    explicit BlockWriter(const MarkdownTheme& theme) : theme_(theme) {}

    QString write(cmark_node* block) {
        // One writer serves all blocks of a text, so whatever the previous block left behind is
        // cleared first.
        html_.clear();
        blockDepth_ = inlineDepth_ = 0;
        opened_.clear();
        std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(block));
        cmark_event_type event;
        while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            if (event == CMARK_EVENT_ENTER) {
                enter(iter.get(), node);
            } else if (event == CMARK_EVENT_EXIT) {
                exit(node);
            }
        }
        return html_;
    }

private:
    // Leaves are written here in full and return, because cmark reports no exit for them.
    // Everything that will get an exit must reach open exactly once, or exit would take off an
    // entry belonging to another node. A shown image is the exception, as its exit is consumed
    // here.
    void enter(cmark_iter* iter, cmark_node* node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            html_ += escaped(literal(node));
            return;
        case CMARK_NODE_SOFTBREAK:
            html_ += u' ';
            return;
        case CMARK_NODE_LINEBREAK:
            html_ += u"<br/>"_s;
            return;
        case CMARK_NODE_CODE:
            html_ += u"<code>"_s + escaped(literal(node)) + u"</code>"_s;
            return;
        case CMARK_NODE_HTML_INLINE:
            // Raw HTML is shown as its source text and does not take effect as markup.
            html_ += escaped(literal(node));
            return;
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK: {
            QString text = literal(node);
            // cmark ends the content of a block with a newline, which would show as an empty last
            // line in the box.
            if (text.endsWith(u'\n')) {
                text.chop(1);
            }
            // The colour is filled in before the text is appended, so a "%1" inside the code is
            // not mistaken for a placeholder.
            html_ += u"<pre style=\"background-color:%1\">"_s.arg(theme_.codeBackground.name()) +
                     escaped(text) + u"</pre>"_s;
            return;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            html_ += u"<hr/>"_s;
            return;
        case CMARK_NODE_IMAGE:
            if (const QString path = shownImage(node); !path.isEmpty()) {
                html_ += u"<img src=\"%1\"/>"_s.arg(escaped(QUrl::fromLocalFile(path).toString()));
                // The alternative text is not shown beside a shown image.
                // Resetting to the image's exit consumes it: nothing was opened for it.
                cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            } else {
                // An image that may not be shown leaves its alternative text: the entry has no
                // tags, and the walk goes on into the children.
                open(node, QString(), QString(), Depth::None);
            }
            return;
        default:
            break;
        }
        openContainer(node);
    }

    // Needs no look at the node: nodes close in the reverse order of opening, so the top entry is
    // always the one for this exit. Its depth tells which counter open had raised.
    void exit(cmark_node*) {
        const Opened top = opened_.back();
        opened_.pop_back();
        html_ += top.close;
        if (top.depth == Depth::Block) {
            --blockDepth_;
        } else if (top.depth == Depth::Inline) {
            --inlineDepth_;
        }
    }

    // Which nesting limit a container counts against. None is for those that have no limit of
    // their own, such as rows, cells, items and paragraphs.
    enum class Depth { None, Block, Inline };
    struct Opened {
        QString close;
        Depth depth = Depth::None;
    };

    // Writes the opening tag and remembers the closing one. At the nesting limit the tags are left
    // out but an empty entry is still stacked, so exit stays paired and lowers no counter. With a
    // block limit of 2, the text of a third nested quote would appear inside the second.
    void open(cmark_node*, const QString& openTag, const QString& closeTag, Depth depth) {
        int* counter = depth == Depth::Block    ? &blockDepth_
                       : depth == Depth::Inline ? &inlineDepth_
                                                : nullptr;
        const int limit = depth == Depth::Block ? MarkdownParser::kMaxBlockNesting
                                                : MarkdownParser::kMaxInlineNesting;
        if (counter && *counter >= limit) {
            opened_.push_back({});
            return;
        }
        if (counter) {
            ++*counter;
        }
        html_ += openTag;
        opened_.push_back({closeTag, depth});
    }

    void openContainer(cmark_node* node) {
        if (isType(node, "table")) {
            // Kept for the cells, which are visited later and do not carry their column's
            // alignment themselves.
            alignments_ = cmark_gfm_extensions_get_table_alignments(node);
            columns_ = cmark_gfm_extensions_get_table_columns(node);
            // Collapsed: a cell's border is its neighbour's too, not a second line beside it.
            open(node,
                 u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
                 u"style=\"border-collapse:collapse;border-color:%1\">"_s.arg(theme_.rule.name()),
                 u"</table>"_s, Depth::Block);
            return;
        }
        if (isType(node, "table_row") || isType(node, "table_header")) {
            // Decided anew for each row, and read by its cells to choose between th and td.
            header_ = isType(node, "table_header") ||
                      cmark_gfm_extensions_get_table_row_is_header(node) != 0;
            // Cells are numbered from 0 in each row; the number is the index into alignments_.
            cell_ = 0;
            open(node, u"<tr>"_s, u"</tr>"_s, Depth::None);
            return;
        }
        if (isType(node, "table_cell")) {
            const char tag = header_ ? 'h' : 'd';
            QString align;
            // The bound keeps a row from reading past the array, which has one entry per column.
            // For "|:-:|--:|" the entries are 'c' and 'r', so cell 0 is centred and cell 1 is set
            // to the right.
            if (alignments_ && cell_ < columns_) {
                switch (alignments_[cell_]) {
                case 'c':
                    align = u" align=\"center\""_s;
                    break;
                case 'r':
                    align = u" align=\"right\""_s;
                    break;
                default:
                    break;
                }
            }
            ++cell_;
            open(node, u"<t%1%2>"_s.arg(QChar::fromLatin1(tag), align),
                 u"</t%1>"_s.arg(QChar::fromLatin1(tag)), Depth::None);
            return;
        }
        if (isType(node, "strikethrough")) {
            open(node, u"<s>"_s, u"</s>"_s, Depth::Inline);
            return;
        }
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
            // A tight list's paragraphs would add space between its items; a task's first
            // paragraph stays on the line of its box.
            if (cmark_node* parent = cmark_node_parent(node);
                parent && cmark_node_get_type(parent) == CMARK_NODE_ITEM &&
                (cmark_node_get_list_tight(cmark_node_parent(parent)) ||
                 (cmark_node_first_child(parent) == node && allTasks(cmark_node_parent(parent))))) {
                open(node, QString(), QString(), Depth::None);
            } else {
                open(node, u"<p>"_s, u"</p>"_s, Depth::None);
            }
            return;
        case CMARK_NODE_HEADING: {
            // Rich text would draw a first-level heading at twice the body's size, above the
            // page titles around the view: one step up for the first two levels, the body's
            // size from the third on, all bold.
            const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
            const char16_t* size = level == 1 ? u"x-large" : level == 2 ? u"large" : u"medium";
            open(node, u"<h%1 style=\"font-size:%2\">"_s.arg(level).arg(size),
                 u"</h%1>"_s.arg(level), Depth::None);
            return;
        }
        case CMARK_NODE_BLOCK_QUOTE:
            open(node, u"<blockquote style=\"color:%1\">"_s.arg(theme_.quote.name()),
                 u"</blockquote>"_s, Depth::Block);
            return;
        case CMARK_NODE_LIST:
            if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
                // The first number is kept: a list that begins with "3." gives start="3".
                open(node, u"<ol start=\"%1\">"_s.arg(cmark_node_get_list_start(node)), u"</ol>"_s,
                     Depth::Block);
            } else if (allTasks(node)) {
                // The box is each item's mark: blocks, as rich text has no list without a
                // bullet.
                open(node, u"<div style=\"margin-left:12px\">"_s, u"</div>"_s, Depth::Block);
            } else {
                open(node, u"<ul>"_s, u"</ul>"_s, Depth::Block);
            }
            return;
        case CMARK_NODE_ITEM: {
            QString mark;
            if (isType(node, "tasklist")) {
                // The box is a plain character in front of the item's text, so it shows the state
                // but cannot be clicked to change it.
                mark = cmark_gfm_extensions_get_tasklist_item_checked(node) ? u"☑ "_s : u"☐ "_s;
            }
            if (allTasks(cmark_node_parent(node))) {
                open(node, u"<div>"_s + mark, u"</div>"_s, Depth::None);
            } else {
                // In a list that mixes both kinds the items keep their bullets: "- [ ] a" next to
                // "- b" gives "☐ a" and "b", each as an li.
                open(node, u"<li>"_s + mark, u"</li>"_s, Depth::None);
            }
            return;
        }
        case CMARK_NODE_EMPH:
            open(node, u"<i>"_s, u"</i>"_s, Depth::Inline);
            return;
        case CMARK_NODE_STRONG:
            open(node, u"<b>"_s, u"</b>"_s, Depth::Inline);
            return;
        case CMARK_NODE_LINK: {
            const char* url = cmark_node_get_url(node);
            const QString target = url ? QString::fromUtf8(url) : QString();
            // The same test that decides about the click, so a link that would do nothing is not
            // drawn as one. Its text stays, and the empty entry keeps the stack paired.
            if (MarkdownLink::classify(target) == MarkdownLink::Kind::Refused) {
                open(node, QString(), QString(), Depth::Inline);
            } else {
                // Without a colour in the theme no style is written, and the view's own link
                // colour applies. The name of an invalid QColor would be black.
                const QString style = theme_.link.isValid()
                                          ? u" style=\"color:%1\""_s.arg(theme_.link.name())
                                          : QString();
                // Both values go into one arg call, which replaces them in a single pass. With two
                // chained calls, a "%20" in the target could be taken for a placeholder.
                open(node, u"<a href=\"%1\"%2>"_s.arg(escaped(target), style), u"</a>"_s,
                     Depth::Inline);
            }
            return;
        }
        default:
            // An unknown container adds no tags, but its children are still written.
            open(node, QString(), QString(), Depth::None);
            return;
        }
    }

    // The local file an image shows, when it lies below the theme's image folder.
    QString shownImage(cmark_node* node) const {
        // Without an image folder no image is shown, only alternative texts.
        if (theme_.imageRoot.isEmpty()) {
            return {};
        }
        const char* url = cmark_node_get_url(node);
        if (!url) {
            return {};
        }
        QString target = QString::fromUtf8(url);
        const QUrl asUrl(target);
        if (asUrl.isLocalFile()) {
            target = asUrl.toLocalFile();
        } else if (!asUrl.scheme().isEmpty()) {
            return {};
        }
        // A relative path would be resolved against the process's working directory, which has
        // nothing to do with the text.
        if (!QDir::isAbsolutePath(target)) {
            return {};
        }
        // Links resolved first, so that a link inside the folder cannot point out of it.
        const QString file = QFileInfo(target).canonicalFilePath();
        const QString root = QFileInfo(theme_.imageRoot).canonicalFilePath();
        // canonicalFilePath is empty for a path that does not exist, so a missing file or folder
        // is refused as well. The added slash makes the match end at a folder's name: with the
        // root /data/img, /data/img/a.png passes and /data/img2/a.png does not.
        if (file.isEmpty() || root.isEmpty() || !file.startsWith(root + u'/')) {
            return {};
        }
        return file;
    }

    // A reference, not a copy: the theme has to outlive the writer, which it does as parse's
    // argument.
    const MarkdownTheme& theme_;
    QString html_;
    std::vector<Opened> opened_;
    int blockDepth_ = 0;
    int inlineDepth_ = 0;
    // Points into the table node and is not owned here; it is valid only as long as the document
    // tree exists.
    uint8_t* alignments_ = nullptr;
    uint16_t columns_ = 0;
    uint16_t cell_ = 0;
    bool header_ = false;
};

} // namespace

std::vector<MarkdownBlock> MarkdownParser::parse(const QString& markdown,
                                                 const MarkdownTheme& theme) {
    // Without the parser's library the text is still shown, as plain paragraphs.
    static const bool loaded = !pelnor::EngineLibrary::open(PELNOR_CMARK_LIBRARY);
    // The library is opened at the first call only and the outcome kept, so a failed load is not
    // tried again while the program runs.
    if (!loaded) {
        return plainChunks(markdown);
    }
    // Has to come before the lookups below, which find only registered extensions.
    cmark_gfm_core_extensions_ensure_registered();
    std::unique_ptr<cmark_parser, ParserDeleter> parser(
        cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8));
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
        // An extension that is not found is skipped, and its syntax then appears as ordinary text.
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    const QByteArray utf8 = markdown.toUtf8();
    // Extensions must be attached by now, since blocks such as tables are recognised while the
    // text is being fed.
    cmark_parser_feed(parser.get(), utf8.constData(), static_cast<size_t>(utf8.size()));
    // Closes the blocks still open and parses the inline content. The tree now belongs to the
    // caller and is freed separately from the parser.
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));

    std::vector<MarkdownBlock> blocks;
    BlockWriter writer(theme);
    // Only the document's direct children become blocks; a list inside a list is part of the outer
    // one's HTML.
    for (cmark_node* node = cmark_node_first_child(document.get()); node;
         node = cmark_node_next(node)) {
        QString html = writer.write(node);
        // The measure is the finished HTML with tags and escapes, not the source text. The block
        // is then read again as plain text and may give several rows, all of kind Paragraph,
        // whatever it was before.
        if (html.size() > kMaxBlockHtml) {
            for (MarkdownBlock& chunk : plainChunks(plainText(node))) {
                blocks.push_back(std::move(chunk));
            }
            continue;
        }
        blocks.push_back({kindOf(node), std::move(html)});
    }
    return blocks;
}

} // namespace corvela

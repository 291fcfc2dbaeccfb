#pragma once

#include "markdown/screens/MarkdownBlock.h"
#include "markdown/screens/MarkdownTheme.h"

#include <QString>

#include <vector>

namespace corvela {

// Parses Markdown with cmark-gfm (tables, strikethrough, autolinks, task lists) and writes
// each top-level block as Qt rich text for a view. The text is untrusted: raw HTML in it is
// shown as text, link targets that MarkdownLink refuses become plain text, images load only
// from below the theme's image folder, nesting deeper than a view can lay out is flattened,
// and a block too long to lay out at once is split into plain paragraphs. Never fails; any
// thread.
class MarkdownParser {
public:
    // Containers (lists, quotes) and inline spans (emphasis, links) deeper than these are
    // shown without their own indentation or style.
    static constexpr int kMaxBlockNesting = 8;
    static constexpr int kMaxInlineNesting = 16;
    // A block whose rich text grows past this is shown as plain paragraphs of at most
    // kPlainChunkChars characters each.
    static constexpr qsizetype kMaxBlockHtml = 256 * 1024;
    static constexpr qsizetype kPlainChunkChars = 16 * 1024;

    [[nodiscard]] static std::vector<MarkdownBlock> parse(const QString& markdown,
                                                          const MarkdownTheme& theme);
};

} // namespace corvela

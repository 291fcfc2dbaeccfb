#pragma once

#include <QString>

namespace corvela {

// One top-level block of a Markdown text, ready for a rich-text view: what it is and its
// content as Qt rich text. Two blocks with the same kind and html show the same thing, which is
// how a changed text keeps the rows that did not change.
struct MarkdownBlock {
    enum class Kind { Paragraph, Heading, List, Code, Quote, Table, Rule, Html };

    Kind kind = Kind::Paragraph;
    QString html;

    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

} // namespace corvela

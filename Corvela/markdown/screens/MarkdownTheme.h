#pragma once

#include <QColor>
#include <QString>

namespace corvela {

// The colours a Markdown view draws with besides the text colour the view itself has, taken
// from the palette of the window that shows it; and the one folder whose images may be shown.
struct MarkdownTheme {
    QColor codeBackground;
    QColor rule;
    QColor quote;
    // Links; unset, the document's default colour.
    QColor link;
    // Absolute folder; images that are local files below it are shown, every other image is
    // shown as its alternative text. Empty: no image is loaded.
    QString imageRoot;

    friend bool operator==(const MarkdownTheme&, const MarkdownTheme&) = default;
};

} // namespace corvela

#pragma once

#include "records/Exporter.h"

#include <QByteArray>

#include <vector>

namespace corvela {

// Lays out and draws the PDF export's A4 pages on several threads. A text document lays out on
// one thread only, so each thread lays out its share of the paragraphs in a document of its
// own, on a page as long as its text; the lines then go onto pages by the paginated document
// layout's rule (a line that would cross a page's end starts the next page), and each thread
// draws a run of pages into a PDF writer of its own. PdfJoin puts the runs together.
class PdfPages {
public:
    // The A4 pages of `runs` in at most `threads` parts made at once; empty bytes when no PDF
    // can be made.
    static QByteArray render(const std::vector<Exporter::StyledRun>& runs, int threads);
};

} // namespace corvela

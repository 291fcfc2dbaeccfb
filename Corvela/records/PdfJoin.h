#pragma once

#include <QByteArray>

#include <vector>

namespace corvela {

// Puts PDF files written by Qt's PDF writer together into one file with their pages in order.
// Each file keeps its own fonts, pages and resources, renumbered after those before it; the
// first file's document information, metadata and identifier become the result's. A font
// subset's tag is made unique in the result, as readers take two subsets of one name for one
// font.
class PdfJoin {
public:
    // The joined file, or empty bytes when a part is not laid out as that writer writes its
    // files (a cross-reference table, a trailer with /Root and /Info, a catalog with /Pages).
    static QByteArray join(const std::vector<QByteArray>& parts);
};

} // namespace corvela

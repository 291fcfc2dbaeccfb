/*
 * Walks a text with Qt's grapheme boundary finder to cut, count or shorten it. Positions are in
 * UTF-16 units, while counts are in graphemes.
 */
#include "languages/Graphemes.h"

#include <QTextBoundaryFinder>

namespace corvela {

std::vector<QString> Graphemes::split(const QString& text) {
    std::vector<QString> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder returns -1 past the last boundary, which ends the loop.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        out.push_back(text.mid(start, end - start));
        start = end;
    }
    return out;
}

qsizetype Graphemes::count(QStringView text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

QString Graphemes::first(const QString& text, qsizetype count) {
    // A grapheme takes at least one UTF-16 unit, so a text this short needs no search.
    if (text.size() <= count) {
        return text;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        // For "e", U+0301, "x" and a count of 1 the boundary is 2, so letter and accent stay
        // together.
        end = next;
    }
    return text.left(end);
}

} // namespace corvela

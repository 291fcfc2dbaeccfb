/*
 * Trims a text by moving two indexes inwards over the characters a test accepts and taking the
 * span between them; the two trims differ only in that test.
 */
#include "languages/TextTrim.h"

namespace corvela {

bool isBlank(QChar ch) {
    return ch == QLatin1Char('\t') || ch.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text[first])) {
        ++first;
    }
    // Stopping at `first` leaves a span of length 0 for a text of blanks alone.
    while (last > first && isBlank(text[last - 1])) {
        --last;
    }
    return text.sliced(first, last - first);
}

QString trimSpacesAndTabs(const QString& text) {
    auto plain = [](QChar ch) { return ch == u' ' || ch == u'\t'; };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && plain(text[first])) {
        ++first;
    }
    while (last > first && plain(text[last - 1])) {
        --last;
    }
    return text.sliced(first, last - first);
}

} // namespace corvela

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
    while (last > first && isBlank(text[last - 1])) {
        --last;
    }
    return text.sliced(first, last - first);
}

} // namespace corvela

#include "records/TextLines.h"

namespace corvela {

QStringList splitLines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    // The last piece has no line end after it, so its "\r" is its own.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].endsWith(QLatin1Char('\r'))) {
            lines[i].chop(1);
        }
    }
    return lines;
}

} // namespace corvela

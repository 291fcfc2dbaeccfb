/*
 * Joins up to two parts, a link for the time asked and a numbered list of sources, into one italic
 * Markdown line. It keeps no state: the result depends on the arguments and the machine's time
 * zone.
 */
#include "records/RecordDocument.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace corvela {

QString RecordDocument::answerFooter(const std::vector<Source>& sources, double askedAt) {
    QStringList parts;
    if (askedAt > 0) {
        // Rounded down once for both uses, so the label and the link name the same second:
        // 1700000000.9 gives 1700000000 in each.
        const auto whole = static_cast<qint64>(std::floor(askedAt));
        const QString label =
            QDateTime::fromSecsSinceEpoch(whole).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
        parts << QStringLiteral("[%1](pelnor://t/%2)").arg(label).arg(whole);
    }
    if (!sources.empty()) {
        QStringList cited;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const Source& source = sources[i];
            QString text = QStringLiteral("[%1] ").arg(i + 1);
            if (source.project.isEmpty() || source.project == QStringLiteral("本次会议")) {
                text += QStringLiteral("本次会议 / this meeting");
            } else {
                text += source.project + QStringLiteral("/") + source.file;
            }
            if (!source.heading.isEmpty()) {
                // replace() works in place, hence the copy. " · " also separates the sources, so
                // "Plan · Budget" becomes "Plan Budget" and still reads as one source.
                QString heading = source.heading;
                text += QStringLiteral(" › ") +
                        heading.replace(QStringLiteral(" · "), QStringLiteral(" "));
            }
            cited << text;
        }
        parts << QStringLiteral("来源 / Sources: ") + cited.join(QStringLiteral(" · "));
    }
    return parts.isEmpty()
               ? QString()
               : QStringLiteral("*") + parts.join(QStringLiteral(" · ")) + QStringLiteral("*");
}

} // namespace corvela

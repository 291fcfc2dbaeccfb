/*
 * Carries step reports from the core's threads to the main thread and words them for display. A
 * report travels unworded, and statusLine turns it into text when called.
 */
#include "asking/AskProgress.h"

#include "languages/L10n.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvela {

QString AskProgress::statusLine(const QString& report) {
    // Only the first bar splits: "search|a|b" gives the detail "a|b". Without a bar the whole
    // report is the kind and the detail is empty.
    const qsizetype bar = report.indexOf(u'|');
    const QString kind = bar < 0 ? report : report.left(bar);
    const QString detail = bar < 0 ? QString() : report.mid(bar + 1);
    if (kind == QLatin1String("search")) {
        return L10n::pair(QStringLiteral("搜索：%@"), QStringLiteral("Searching: %@"), {detail});
    }
    if (kind == QLatin1String("read")) {
        return L10n::pair(QStringLiteral("阅读：%@"), QStringLiteral("Reading: %@"), {detail});
    }
    if (kind == QLatin1String("transcript")) {
        return L10n::pair(QStringLiteral("阅读转写：%@"),
                          QStringLiteral("Reading the transcript: %@"), {detail});
    }
    return L10n::text(QStringLiteral("思考中… / Thinking…"));
}

void AskProgress::on_status(const std::string& text) {
    // The lambda owns copies of the callback and the text and never touches this object, which may
    // be gone when the queued call runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [report = report_, step = QString::fromStdString(text)] {
            if (report) {
                report(step);
            }
        },
        Qt::QueuedConnection);
}

} // namespace corvela

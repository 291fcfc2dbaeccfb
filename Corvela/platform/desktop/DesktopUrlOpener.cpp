/*
 * Opens links on the application's thread, whichever thread asks, and looks up default programs by
 * running xdg-mime.
 */
#include "platform/desktop/DesktopUrlOpener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QThread>

namespace corvela {

bool DesktopUrlOpener::open(const QUrl& url) {
    auto* app = QCoreApplication::instance();
    if (!app) {
        return false;
    }
    // A blocking queued call to the current thread would deadlock, so this case calls directly.
    if (QThread::currentThread() == app->thread()) {
        return QDesktopServices::openUrl(url);
    }
    bool opened = false;
    QMetaObject::invokeMethod(
        app, [&] { opened = QDesktopServices::openUrl(url); }, Qt::BlockingQueuedConnection);
    return opened;
}

bool DesktopUrlOpener::hasHandler(const QString& mimeType) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // Waits up to five seconds; a missing xdg-mime, a timeout, a crash or an error code all count
    // as no handler.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit ||
        query.exitCode() != 0) {
        return false;
    }
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace corvela

#include "captions/screens/Snapshot.h"

#include <QCoro/QCoroSignal>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include <chrono>

namespace corvela {

QCoro::Task<std::optional<QImage>> snapshotBitmap(QQuickItem& item) {
    const QSize size(qRound(item.width()), qRound(item.height()));
    if (size.width() <= 0 || size.height() <= 0 || !item.window() || !item.window()->isVisible()) {
        co_return std::nullopt;
    }
    // Drawn at the larger size, not scaled up: text and edges stay sharp.
    const QSharedPointer<QQuickItemGrabResult> grab = item.grabToImage(size * 2);
    if (!grab) {
        co_return std::nullopt;
    }
    // A window that stops drawing (closed meanwhile) never gets to the grab.
    using namespace std::chrono_literals;
    if (!co_await qCoro(grab.data(), &QQuickItemGrabResult::ready, 5s)) {
        co_return std::nullopt;
    }
    QImage image = grab->image();
    if (image.isNull()) {
        co_return std::nullopt;
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    image.setDevicePixelRatio(2);
    co_return image;
}

} // namespace corvela

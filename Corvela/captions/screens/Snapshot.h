#pragma once

#include <QImage>

#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace corvela {

// A picture of what `item` draws now, at twice its size in pixels (its device pixel ratio 2,
// so that it measures the item's size in points); none when the item has no width or no
// height, is not in a shown window, or its window did not draw it. The render run writes its
// window snapshots from it. Main thread.
QCoro::Task<std::optional<QImage>> snapshotBitmap(QQuickItem& item);

} // namespace corvela

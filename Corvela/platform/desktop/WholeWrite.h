#pragma once

#include <QByteArrayView>
#include <QIODevice>

namespace corvela {

// Writes all of `bytes` to `device`, writing the rest again after a short write: a disk that
// fills part-way takes what fits and says nothing, and only the next write gives its reason
// ("No space left on device") in errorString(). False when the device refused. Any thread, one
// device at a time.
[[nodiscard]] bool writeWhole(QIODevice& device, QByteArrayView bytes);

} // namespace corvela

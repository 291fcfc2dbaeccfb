#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <optional>

namespace corvela {

// Writes all of `bytes` to `device`, writing the rest again after a short write: a disk that
// fills part-way takes what fits and says nothing, and only the next write gives its reason
// ("No space left on device") in errorString(). False when the device refused. Any thread, one
// device at a time. A file opened unbuffered says so at once: a buffered one learns of a full
// disk only as it is flushed or committed, and then reports an "Unknown error".
[[nodiscard]] bool writeWhole(QIODevice& device, QByteArrayView bytes);

// Copies what is left to read of `source` into `target` with writeWhole. The reason of the
// device that refused (its errorString()); none once all was copied.
[[nodiscard]] std::optional<QString> copyWhole(QIODevice& source, QIODevice& target);

} // namespace corvela

/*
 * Moves bytes between devices in full, continuing after short writes and stopping at the first
 * error.
 */
#include "platform/desktop/WholeWrite.h"

namespace corvela {

bool writeWhole(QIODevice& device, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 written = device.write(bytes.data(), bytes.size());
        // Zero counts as refusal too; retrying it could loop forever.
        if (written <= 0) {
            return false;
        }
        bytes = bytes.sliced(written);
    }
    return true;
}

std::optional<QString> copyWhole(QIODevice& source, QIODevice& target) {
    QByteArray chunk(qsizetype(1) << 16, Qt::Uninitialized);
    // Reads up to 65536 bytes at a time; 0 ends the copy and a negative count is an error.
    for (qint64 got; (got = source.read(chunk.data(), chunk.size())) != 0;) {
        if (got < 0) {
            return source.errorString();
        }
        if (!writeWhole(target, QByteArrayView(chunk.constData(), got))) {
            return target.errorString();
        }
    }
    return std::nullopt;
}

} // namespace corvela

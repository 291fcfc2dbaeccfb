#pragma once

#include <QByteArray>
#include <QString>

namespace corvela {

// UTF-8 that never fails to decode: each invalid or cut-off sequence becomes U+FFFD and
// valid sequences pass through unchanged. For meeting packages and archive entry names,
// whose bytes come from elsewhere. Pure; any thread.
struct Utf8Decoding {
    struct Decoded {
        QString text;
        bool repaired = false; // some sequence was replaced
    };

    [[nodiscard]] static Decoded decodeUTF8Data(const QByteArray& bytes);
    // The same over bytes read in place, [begin, end).
    [[nodiscard]] static QString decodeUTF8Bytes(const char* begin, const char* end);
};

} // namespace corvela

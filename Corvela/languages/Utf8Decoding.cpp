#include "languages/Utf8Decoding.h"

#include "runtime/Utf8.h"

#include <QStringDecoder>

#include <string>
#include <string_view>

namespace corvela {
namespace {

Utf8Decoding::Decoded decode(std::string_view bytes) {
    // The core's reading: each maximal ill-formed subsequence becomes one U+FFFD, so valid
    // input comes back byte for byte and any difference is a repair.
    const std::string repaired = pelnor::lossy_utf8(bytes);
    // A leading byte-order mark is text like any other scalar here, so it is kept.
    QStringDecoder toText(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return {toText(QByteArrayView(repaired.data(), static_cast<qsizetype>(repaired.size()))),
            repaired != bytes};
}

} // namespace

Utf8Decoding::Decoded Utf8Decoding::decodeUTF8Data(const QByteArray& bytes) {
    return decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString Utf8Decoding::decodeUTF8Bytes(const char* begin, const char* end) {
    return decode(std::string_view(begin, static_cast<std::size_t>(end - begin))).text;
}

} // namespace corvela

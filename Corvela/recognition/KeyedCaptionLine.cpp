/*
 * Wraps caption lines for a list, numbering those without a positive id from its end: among 5
 * lines, positions 3 and 4 get -2 and -1.
 */
#include "recognition/KeyedCaptionLine.h"

namespace corvela {

std::vector<KeyedCaptionLine> KeyedCaptionLine::make(const std::vector<CaptionLine>& lines) {
    std::vector<KeyedCaptionLine> keyed;
    keyed.reserve(lines.size());
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < count; ++i) {
        const CaptionLine& line = lines[static_cast<size_t>(i)];
        keyed.push_back({.id = line.id > 0 ? line.id : i - count, .index = i, .line = line});
    }
    return keyed;
}

} // namespace corvela

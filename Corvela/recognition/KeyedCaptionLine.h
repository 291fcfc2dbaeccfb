#pragma once

#include "recognition/CaptionLine.h"

#include <vector>

namespace corvela {

// A visible line with an id that is unique within one list, for list views: committed lines
// keep their id, id-0 lines get position minus the list's length (negative, so they never
// collide with committed ids).
struct KeyedCaptionLine {
    int id = 0;
    int index = 0;
    CaptionLine line;

    static std::vector<KeyedCaptionLine> make(const std::vector<CaptionLine>& lines);
};

} // namespace corvela

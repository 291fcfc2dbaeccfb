#pragma once

#include "recognition/CaptionLine.h"
#include "recognition/CaptionModel.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace corvela {

// The rules of picking caption lines to copy them: what a click does to the pick set, the
// run a Shift-click adds, the lines a drag covers, and the text the picked lines copy as. They
// work on the lines a view shows (the frozen lines while a caption hold is active, else the
// live ones). Only lines with an id of 1 or more that are not status lines can be picked.
// Pure functions; the pick set (absent: picking is off) lives in the view.
class CaptionPicks {
public:
    using PickSet = std::optional<std::set<int>>;

    // A click on the line `id`: picking on toggles it, or with Shift adds the run to it;
    // picking off starts with this line alone when Shift or Ctrl is held, else nothing changes.
    [[nodiscard]] static PickSet click(const std::vector<CaptionLine>& shown, const PickSet& picked,
                                       int id, bool shift, bool ctrl);

    // The ids from the picked line nearest to the clicked line `to` (of two equally near, the
    // upper) to the clicked line, in caption order; none when `to` is not shown or nothing is
    // picked.
    [[nodiscard]] static std::optional<std::vector<int>>
    pickRun(const std::vector<CaptionLine>& shown, int to, const std::set<int>& picked);

    // The pickable ids between two rows given by their keyed ids (KeyedCaptionLine), both
    // ends included; none when either row is no longer shown.
    [[nodiscard]] static std::optional<std::set<int>>
    lineIdsBetween(const std::vector<CaptionLine>& shown, int from, int to);

    // The copy text: the picked shown lines in caption order, each "<speaker>: " (when it has
    // one, named as `captions` names it) and its text, or for a translated line its original,
    // a line feed, "  → " and the translation; joined by line feeds, none after the last.
    [[nodiscard]] static QString pickedLinesText(const std::vector<CaptionLine>& shown,
                                                 const CaptionModel& captions,
                                                 const std::set<int>& ids);

    [[nodiscard]] static bool pickable(const CaptionLine& line) {
        return line.id >= 1 && !line.isStatus;
    }
};

} // namespace corvela

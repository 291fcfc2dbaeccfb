/*
 * Turns clicks and drags on the shown caption lines into a set of picked ids, and that set into
 * copy text. click() returns a new set and leaves the one it was given alone, asking pickRun() for
 * the range when Shift is held. Drags are resolved through the keyed ids of KeyedCaptionLine, the
 * other calls through the lines' own ids.
 */
#include "recognition/CaptionPicks.h"

#include "recognition/KeyedCaptionLine.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace corvela {

CaptionPicks::PickSet CaptionPicks::click(const std::vector<CaptionLine>& shown,
                                          const PickSet& picked, int id, bool shift, bool ctrl) {
    if (!picked) {
        if (shift || ctrl) {
            return std::set<int>{id};
        }
        return picked;
    }
    std::set<int> next = *picked;
    if (shift) {
        // Without a run, because the line is no longer shown or no picked line is, a Shift-click
        // falls through to the plain toggle.
        if (const auto run = pickRun(shown, id, next)) {
            next.insert(run->begin(), run->end());
            return next;
        }
    }
    // erase() returns 0 when the id was not in the set, so one call both tests and removes.
    if (!next.erase(id)) {
        next.insert(id);
    }
    return next;
}

std::optional<std::vector<int>> CaptionPicks::pickRun(const std::vector<CaptionLine>& shown, int to,
                                                      const std::set<int>& picked) {
    const auto clicked =
        std::find_if(shown.begin(), shown.end(), [to](const CaptionLine& l) { return l.id == to; });
    if (clicked == shown.end()) {
        return std::nullopt;
    }
    const auto at = clicked - shown.begin();
    std::optional<std::ptrdiff_t> nearest;
    for (std::ptrdiff_t i = 0; i < std::ssize(shown); ++i) {
        if (!picked.contains(shown[i].id)) {
            continue;
        }
        // The strict comparison keeps the upper of two equally near lines: with rows 1 and 5
        // picked and row 3 clicked, row 1 stays nearest.
        if (!nearest || std::abs(i - at) < std::abs(*nearest - at)) {
            nearest = i;
        }
    }
    if (!nearest) {
        return std::nullopt;
    }
    std::vector<int> run;
    for (auto i = std::min(at, *nearest); i <= std::max(at, *nearest); ++i) {
        if (shown[i].id >= 1) {
            run.push_back(shown[i].id);
        }
    }
    return run;
}

std::optional<std::set<int>> CaptionPicks::lineIdsBetween(const std::vector<CaptionLine>& shown,
                                                          int from, int to) {
    const std::vector<KeyedCaptionLine> keyed = KeyedCaptionLine::make(shown);
    const auto find = [&keyed](int key) {
        return std::find_if(keyed.begin(), keyed.end(),
                            [key](const KeyedCaptionLine& k) { return k.id == key; });
    };
    const auto a = find(from);
    const auto b = find(to);
    if (a == keyed.end() || b == keyed.end()) {
        return std::nullopt;
    }
    std::set<int> ids;
    // A drag can go upwards, so the two ends are ordered first; dragging from row 6 to row 2
    // covers rows 2 to 6.
    for (auto it = std::min(a, b); it <= std::max(a, b); ++it) {
        if (pickable(it->line)) {
            ids.insert(it->line.id);
        }
    }
    return ids;
}

QString CaptionPicks::pickedLinesText(const std::vector<CaptionLine>& shown,
                                      const CaptionModel& captions, const std::set<int>& ids) {
    QStringList entries;
    for (const CaptionLine& line : shown) {
        if (line.id < 1 || !ids.contains(line.id)) {
            continue;
        }
        QString entry =
            line.speaker ? captions.speakerName(*line.speaker) + QStringLiteral(": ") : QString();
        if (line.original && !line.original->isEmpty()) {
            entry += *line.original + QStringLiteral("\n  → ") + line.text;
        } else {
            entry += line.text;
        }
        entries << entry;
    }
    return entries.join(u'\n');
}

} // namespace corvela

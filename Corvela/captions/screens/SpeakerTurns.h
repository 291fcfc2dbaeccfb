#pragma once

#include "recognition/CaptionLine.h"
#include "recognition/CaptionModel.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace corvela {

// Where a caption view puts a speaker tag: on the first row of each speaker's turn, named as
// the live transcript names the speaker. Pure functions over the shown lines and the live
// caption model (whose aliases, display numbers and names the speakers' merges and renames
// keep).
class SpeakerTurns {
public:
    // The tag a row shows: the speaker's slot after its aliases, its display number (the slot
    // when it has none) and its name ("S" and the number when it has none).
    struct Tag {
        int slot = 0;
        int number = 0;
        QString name;
        bool operator==(const Tag&) const = default;
    };

    // Follows `slot` through the aliases, at most eight steps, stopping at a slot without one.
    [[nodiscard]] static int resolve(const CaptionModel& captions, int slot);

    // The tag of the row at `row` when it starts a turn: its line has a speaker and is the
    // first shown, follows a line without one, or resolves to another slot than the line
    // before it. None otherwise (and for a row out of range).
    [[nodiscard]] static std::optional<Tag> turnTag(const std::vector<CaptionLine>& shown,
                                                    std::size_t row, const CaptionModel& captions);

    // The tag of a slot that already resolved.
    [[nodiscard]] static Tag tagOf(const CaptionModel& captions, int slot);
};

} // namespace corvela

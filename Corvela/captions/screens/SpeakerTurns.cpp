/*
 * Compares neighbouring rows by the slots their aliases lead to, not by the stored ones, so two
 * merged speakers in a row make one turn with one tag.
 */
#include "captions/screens/SpeakerTurns.h"

namespace corvela {

int SpeakerTurns::resolve(const CaptionModel& captions, int slot) {
    // The bound ends the walk even if aliases form a circle, such as 1 to 2 and 2 to 1.
    for (int step = 0; step < 8; ++step) {
        const auto alias = captions.aliases.find(slot);
        if (alias == captions.aliases.end()) {
            break;
        }
        slot = alias->second;
    }
    return slot;
}

SpeakerTurns::Tag SpeakerTurns::tagOf(const CaptionModel& captions, int slot) {
    // Looked up under exactly this slot, so a caller with a merged slot has to resolve it first,
    // as turnTag does.
    const auto number = captions.displayNumbers.find(slot);
    return Tag{.slot = slot,
               .number = number != captions.displayNumbers.end() ? number->second : slot,
               .name = captions.speakerName(slot)};
}

std::optional<SpeakerTurns::Tag> SpeakerTurns::turnTag(const std::vector<CaptionLine>& shown,
                                                       std::size_t row,
                                                       const CaptionModel& captions) {
    // The range is checked before the row is read, which also covers an empty list.
    if (row >= shown.size() || !shown[row].speaker) {
        return std::nullopt;
    }
    const int slot = resolve(captions, *shown[row].speaker);
    if (row > 0) {
        const std::optional<int>& before = shown[row - 1].speaker;
        if (before && resolve(captions, *before) == slot) {
            return std::nullopt;
        }
    }
    return tagOf(captions, slot);
}

} // namespace corvela

/*
 * Steps an optional highlight through a list of offers, where no highlight counts as the position
 * just above the first offer.
 */
#include "speakers/names/NameOfferKeys.h"

#include <algorithm>

namespace corvela {

bool NameOfferKeys::step(int count, std::optional<int>& chosen, int delta, bool composing) {
    if (composing || count < 1) {
        return false;
    }
    if (!chosen) {
        if (delta < 0) {
            return false;
        }
        chosen = 0;
        return true;
    }
    const int next = *chosen + delta;
    // Up from the first offer clears the highlight and still counts as handled.
    if (next < 0) {
        chosen.reset();
    } else {
        chosen = std::min(next, count - 1);
    }
    return true;
}

} // namespace corvela

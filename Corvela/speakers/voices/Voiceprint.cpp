/*
 * Compares two dates without regard to their order; a gap of exactly one second already makes them
 * different.
 */
#include "speakers/voices/Voiceprint.h"

namespace corvela {

bool Voiceprint::sameTime(Time a, Time b) {
    const auto apart = a > b ? a - b : b - a;
    return apart < std::chrono::seconds(1);
}

} // namespace corvela

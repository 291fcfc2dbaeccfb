/*
 * Carries progress counters, a flag and an error text; two values are equal only when all fields
 * match.
 */
#pragma once

#include <cstdint>
#include <string>

namespace pelnor {

struct NotesStats {
    std::uint32_t linesProcessed = 0;
    std::uint32_t segments = 0;
    std::uint32_t pending = 0;
    bool finalizing = false;
    std::string lastError;

    bool operator==(const NotesStats&) const = default;
};

} // namespace pelnor

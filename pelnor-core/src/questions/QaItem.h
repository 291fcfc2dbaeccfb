#pragma once

#include "kb/Passage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelnor {

// A question of the meeting with its answer.
struct QaItem {
    std::uint32_t id = 0; // 1, 2, 3 … in its engine; 0 for a one-off answer
    std::string question;
    std::string answer; // Markdown; empty until answered and while it waits
    std::vector<Passage> sources;
    bool fromKb = false;
    // "pending", "answering", "answered", "none", "waiting" or "failed"
    std::string status;
    std::string error; // display text of the failed attempt
    bool manual = false;
    double askedAt = 0.0;   // Unix seconds
    double recheckAt = 0.0; // Unix seconds; 0 when none
    std::uint32_t rechecks = 0;
    bool fromLive = false; // the first source is the running meeting's transcript

    bool operator==(const QaItem&) const = default;
};

} // namespace pelnor

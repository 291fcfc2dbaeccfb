#pragma once

#include "kb/Passage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelnor::agent {

// The result of a research run. With nothing_found, answer and sources are empty.
struct AgentAnswer {
    // Markdown.
    std::string answer;
    std::vector<Passage> sources;
    // The number of the step that ended the run, 1 to 6.
    std::uint32_t steps = 0;
    bool nothing_found = false;
    // The model marked the answer as general knowledge.
    bool general = false;
};

} // namespace pelnor::agent

#pragma once

#include <string>

namespace pelnor {

// One transcript line as the notes engine received it.
struct NotesLine {
    double time = 0.0; // Unix seconds, when add_line took it
    std::string text;
};

} // namespace pelnor

#pragma once

#include <string>

namespace pelnor {

// A closed piece of the meeting with its minutes.
struct Segment {
    std::string text;   // the minutes in Markdown, possibly empty
    double start = 0.0; // Unix seconds of its first line
    double end = 0.0;   // Unix seconds of its last line
    // The text keeps raw lines after the model refused part of the segment; such segments
    // stay out of the key points.
    bool refused = false;
};

} // namespace pelnor

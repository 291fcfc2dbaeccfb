#pragma once

#include <string>

namespace pelnor::agent {

// A file read for the research agent: the project it came from and its text.
struct LibraryText {
    std::string project;
    std::string text;
};

} // namespace pelnor::agent

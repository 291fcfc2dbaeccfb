#pragma once

#include <cstdint>
#include <string>

namespace pelnor::agent {

// One file of the project as the research agent's catalog shows it.
struct CatalogEntry {
    std::string project;
    // The name the knowledge base lists it under (a path inside the project for documents
    // added as a folder).
    std::string name;
    // A few lines saying what is in the file; may hold several lines.
    std::string outline;
    // The file's size, shown to the model as its number of characters.
    std::uint64_t chars = 0;
    // The size of the session transcript kept beside a record; 0 when there is none.
    std::uint64_t transcript_chars = 0;

    bool operator==(const CatalogEntry&) const = default;
};

} // namespace pelnor::agent

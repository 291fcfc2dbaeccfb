#pragma once

#include "agent/CatalogEntry.h"
#include "agent/LibraryText.h"
#include "kb/Passage.h"
#include "runtime/Future.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelnor::agent {

// The knowledge base as the research agent sees it: the searched projects and the meeting
// in progress. Every call sees the knowledge base as it is at that moment. None of the
// operations fails. catalog, read and live_text may block on the disk: the agent calls
// them on the runtime's blocking pool. Callable from any thread.
class Library {
public:
    virtual ~Library() = default;

    // The files of the project, in the order to show.
    [[nodiscard]] virtual std::vector<CatalogEntry> catalog() const = 0;

    // The file named exactly `name` (its session transcript when `transcript`), or none when
    // there is no such file or it cannot be read.
    [[nodiscard]] virtual std::optional<LibraryText> read(const std::string& name,
                                                          bool transcript) const = 0;

    // The best `k` passages for the query, best first.
    [[nodiscard]] virtual Future<std::vector<Passage>> search(std::string query,
                                                              std::uint32_t k) = 0;

    // The transcript of the meeting in progress so far; empty when none.
    [[nodiscard]] virtual std::string live_text() const = 0;
};

} // namespace pelnor::agent

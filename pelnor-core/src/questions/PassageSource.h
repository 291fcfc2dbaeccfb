#pragma once

#include "agent/Library.h"
#include "kb/Passage.h"
#include "runtime/Future.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelnor {

// The knowledge base as the questions engine searches it. Callable from any thread.
class PassageSource {
public:
    virtual ~PassageSource() = default;

    [[nodiscard]] virtual bool is_empty() const = 0;

    // The best `k` passages for all the queries, best first; never fails.
    [[nodiscard]] virtual Future<std::vector<Passage>>
    search_hybrid_any(std::vector<std::string> queries, std::uint32_t k) = 0;

    // The same knowledge base as the research agent's library, made for one run; none when
    // it cannot be researched.
    [[nodiscard]] virtual std::shared_ptr<agent::Library> agent_library() = 0;
};

} // namespace pelnor

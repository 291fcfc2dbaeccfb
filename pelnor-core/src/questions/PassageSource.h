#pragma once

#include "kb/Passage.h"
#include "runtime/Future.h"

#include <cstdint>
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
};

} // namespace pelnor

#pragma once

#include "questions/PassageSource.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pelnor::test {

// A passage source that answers every search with its passages and keeps the queries; its
// agent library is whatever the test puts there.
class FakePassages final : public PassageSource {
public:
    std::vector<Passage> passages;
    std::vector<std::vector<std::string>> queries;
    std::shared_ptr<agent::Library> library;

    bool is_empty() const override { return passages.empty(); }
    Future<std::vector<Passage>> search_hybrid_any(std::vector<std::string> q,
                                                   std::uint32_t k) override {
        queries.push_back(std::move(q));
        auto hits = passages;
        hits.resize(std::min<std::size_t>(hits.size(), k));
        return Future<std::vector<Passage>>::ready_with(std::move(hits));
    }
    std::shared_ptr<agent::Library> agent_library() override { return library; }
};

} // namespace pelnor::test

#pragma once

#include "agent/KnowledgeBaseLibrary.h"
#include "kb/KnowledgeBase.h"
#include "questions/PassageSource.h"

#include <memory>

namespace pelnor {

// The knowledge base itself as the questions engine's passage source. Holds it by shared
// reference; callable from any thread, as the knowledge base is.
class KnowledgeBaseSource final : public PassageSource {
public:
    explicit KnowledgeBaseSource(std::shared_ptr<KnowledgeBase> kb) : kb_(std::move(kb)) {}

    bool is_empty() const override { return kb_->is_empty(); }

    Future<std::vector<Passage>> search_hybrid_any(std::vector<std::string> queries,
                                                   std::uint32_t k) override {
        return kb_->search_hybrid_any(std::move(queries), k);
    }

    std::shared_ptr<agent::Library> agent_library() override {
        return std::make_shared<agent::KnowledgeBaseLibrary>(kb_);
    }

private:
    std::shared_ptr<KnowledgeBase> kb_;
};

} // namespace pelnor

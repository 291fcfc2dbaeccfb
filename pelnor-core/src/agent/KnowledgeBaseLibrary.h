#pragma once

#include "agent/Library.h"
#include "kb/KnowledgeBase.h"

#include <memory>

namespace pelnor::agent {

// The knowledge base as the research agent's library: the active projects and the meeting
// in progress. Holds the knowledge base by shared reference; callable from any thread.
//
// catalog and read hold the knowledge base's project map while they work, the file reads
// included; live_text holds only its live chunks. No file outside a project's folder is
// ever read: names that leave it, or links that point out of it, read as missing.
class KnowledgeBaseLibrary final : public Library {
public:
    static constexpr std::string_view kVocabularyFile = "词表.md";

    explicit KnowledgeBaseLibrary(std::shared_ptr<KnowledgeBase> kb) : kb_(std::move(kb)) {}

    // The indexed files of the active projects, the vocabulary file left out, by name
    // descending (newest dated records first). The outline is the first four non-blank lines
    // of the file's first chunk and up to 12 section headings; transcript_chars is half the
    // byte size of the record's transcript file.
    std::vector<CatalogEntry> catalog() const override;

    // The file of the first active project that indexes `name`; for a document (not a
    // transcript) without its "## 问答 / Q&A" section.
    std::optional<LibraryText> read(const std::string& name, bool transcript) const override;

    Future<std::vector<Passage>> search(std::string query, std::uint32_t k) override {
        return kb_->search_hybrid(std::move(query), k);
    }

    // The live chunks' texts joined by line breaks.
    std::string live_text() const override;

private:
    std::shared_ptr<KnowledgeBase> kb_;
};

} // namespace pelnor::agent

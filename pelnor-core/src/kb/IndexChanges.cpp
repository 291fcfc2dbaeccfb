/*
 * Rebuilds the chunk list in one pass: chunks of untouched documents keep their order at the
 * front, new ones go behind them, and vectors cross over through a map keyed by file and text.
 */
#include "kb/IndexChanges.h"

#include <map>
#include <set>
#include <utility>

namespace pelnor::kb {

void apply_document_changes(Index& index, const std::vector<std::string>& gone,
                            std::vector<ReadDocument> read) {
    // Documents being read count too, so their old chunks go even when `gone` does not name them.
    std::set<std::string, std::less<>> affected(gone.begin(), gone.end());
    for (const ReadDocument& doc : read) {
        affected.insert(doc.name);
    }
    std::map<std::pair<std::string, std::string>, ChunkVector> aside;
    std::vector<Chunk> kept;
    kept.reserve(index.chunks.size());
    for (Chunk& chunk : index.chunks) {
        if (!affected.contains(chunk.file)) {
            kept.push_back(std::move(chunk));
            continue;
        }
        if (!chunk.vec.empty()) {
            aside[{chunk.file, chunk.text}] = std::move(chunk.vec);
        }
    }
    index.chunks = std::move(kept);
    for (const std::string& name : gone) {
        index.files.erase(name);
    }
    for (ReadDocument& doc : read) {
        for (Chunk& chunk : doc.chunks) {
            auto it = aside.find({chunk.file, chunk.text});
            if (it != aside.end()) {
                chunk.vec = std::move(it->second);
                // A vector is used once: a second new chunk with the same text stays without one.
                aside.erase(it);
            }
        }
        index.files[doc.name] = doc.meta;
        for (Chunk& chunk : doc.chunks) {
            index.chunks.push_back(std::move(chunk));
        }
    }
}

} // namespace pelnor::kb

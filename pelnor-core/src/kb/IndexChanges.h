#pragma once

#include "kb/Index.h"
#include "kb/ReadDocument.h"

#include <string>
#include <vector>

namespace pelnor::kb {

// Takes the documents `gone` (vanished or changed) out of `index` and enters the documents
// `read`, so that files and chunks stay in step. A vector of a removed chunk goes to the
// first new chunk of the same file with the same text, so an edit to one paragraph leaves
// the rest of the document embedded. The caller holds whatever guards `index`.
void apply_document_changes(Index& index, const std::vector<std::string>& gone,
                            std::vector<ReadDocument> read);

} // namespace pelnor::kb

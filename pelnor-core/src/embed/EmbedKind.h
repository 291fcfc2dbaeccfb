#pragma once

namespace pelnor {

// What a text to embed is: a question to search with, or a piece of a document to be found.
// Embedding models that know the difference get a different prefix for each.
enum class EmbedKind { Query, Passage };

} // namespace pelnor

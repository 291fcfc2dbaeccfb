#pragma once

#include "embed/EmbedKind.h"

#include <string>
#include <string_view>

namespace pelnor {

// The prompt convention that an embedding model's queries and passages follow, told by the
// model's id.
enum class ModelFamily { Qwen3, Gemma, E5, Other };

// The first of "qwen3", "gemma" and "e5" that the lower-cased id contains, else Other.
ModelFamily model_family(std::string_view id);

// The text rewritten as the family expects a query or a passage.
std::string with_prefix(ModelFamily family, EmbedKind kind, std::string_view text);

} // namespace pelnor

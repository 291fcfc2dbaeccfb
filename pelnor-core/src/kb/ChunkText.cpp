/*
 * Holds non-empty text in one shared string; empty text stays a null pointer and reads as a static
 * empty string.
 */
#include "kb/ChunkText.h"

namespace pelnor {

ChunkText::ChunkText(std::string text) {
    if (!text.empty()) {
        text_ = std::make_shared<const std::string>(std::move(text));
    }
}

const std::string& ChunkText::none() {
    static const std::string none;
    return none;
}

} // namespace pelnor

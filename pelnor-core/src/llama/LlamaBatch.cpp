/*
 * Fills a llama_batch by hand: n_tokens is both the fill level and the index of the next slot, and
 * each token belongs to exactly one sequence.
 */
#include "llama/LlamaBatch.h"

namespace pelnor {

LlamaBatch::LlamaBatch(std::int32_t capacity)
    : capacity_(capacity), batch_(llama_batch_init(capacity, 0, 1)) {
    batch_.n_tokens = 0;
}

LlamaBatch::~LlamaBatch() {
    llama_batch_free(batch_);
}

bool LlamaBatch::add(llama_token token, llama_pos position, llama_seq_id sequence, bool output) {
    if (batch_.n_tokens >= capacity_) {
        return false;
    }
    const auto at = batch_.n_tokens++;
    batch_.token[at] = token;
    batch_.pos[at] = position;
    batch_.n_seq_id[at] = 1;
    batch_.seq_id[at][0] = sequence;
    batch_.logits[at] = output ? 1 : 0;
    return true;
}

bool LlamaBatch::add_sequence(std::span<const llama_token> tokens, llama_seq_id sequence) {
    // Room for the whole text is checked before anything is written, so a refused text leaves the
    // batch as it was: with capacity 8 and 6 tokens held, 3 more are refused.
    if (static_cast<std::size_t>(capacity_ - batch_.n_tokens) < tokens.size()) {
        return false;
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        static_cast<void>(
            add(tokens[i], static_cast<llama_pos>(i), sequence, i + 1 == tokens.size()));
    }
    return true;
}

} // namespace pelnor

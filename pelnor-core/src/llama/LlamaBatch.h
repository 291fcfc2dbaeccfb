#pragma once

#include <llama.h>

#include <cstdint>
#include <span>

namespace pelnor {

// A token batch with room for `capacity` tokens, each in one sequence, freed with the
// batch. Adding past the capacity is a caller's fault and is refused (false).
class LlamaBatch {
public:
    explicit LlamaBatch(std::int32_t capacity);
    ~LlamaBatch();
    LlamaBatch(const LlamaBatch&) = delete;
    LlamaBatch& operator=(const LlamaBatch&) = delete;

    void clear() { batch_.n_tokens = 0; }

    // One token at `position` of `sequence`; `output` asks for its logits or embedding.
    [[nodiscard]] bool add(llama_token token, llama_pos position, llama_seq_id sequence,
                           bool output);

    // One text as `sequence`, positions from 0, output for its last token only.
    [[nodiscard]] bool add_sequence(std::span<const llama_token> tokens, llama_seq_id sequence);

    std::int32_t size() const { return batch_.n_tokens; }
    const llama_batch& get() const { return batch_; }

private:
    std::int32_t capacity_;
    llama_batch batch_;
};

} // namespace pelnor

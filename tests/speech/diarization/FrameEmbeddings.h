#pragma once

#include <vector>

namespace pelnor::speech::test {

// The two-value embeddings of `count` frames from `first` on, frame i being (i, −i), so that a
// test of the streaming state reads which frames a buffer holds.
inline std::vector<float> embeddings(int first, int count) {
    std::vector<float> out;
    for (int i = first; i < first + count; ++i) {
        out.push_back(static_cast<float>(i));
        out.push_back(-static_cast<float>(i));
    }
    return out;
}

} // namespace pelnor::speech::test

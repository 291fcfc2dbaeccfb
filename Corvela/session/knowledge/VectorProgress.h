#pragma once

namespace corvela {

// How far the knowledge base's passages have vectors: `done` of `total`, and whether an
// embedding pass is computing more now.
struct VectorProgress {
    int done = 0;
    int total = 0;
    bool computing = false;

    bool operator==(const VectorProgress&) const = default;
};

} // namespace corvela

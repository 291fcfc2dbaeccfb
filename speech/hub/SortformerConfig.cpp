/*
 * Builds the named presets of the streaming geometry. They all go through one helper that sets the
 * variant, chunk length, right context and fifoLen, and leaves the other fields at the struct's
 * defaults. Each preset is built once, on its first call, and handed back as a copy, so a caller
 * may change its own.
 */
#include "hub/SortformerConfig.h"

namespace pelnor::speech {

namespace {

using ModelNames::Sortformer::Variant;

SortformerConfig preset(Variant variant, int chunkLen, int chunkRightContext, int fifoLen) {
    SortformerConfig config;
    config.modelVariant = variant;
    config.chunkLen = chunkLen;
    config.chunkRightContext = chunkRightContext;
    config.fifoLen = fifoLen;
    return config;
}

} // namespace

SortformerConfig SortformerConfig::fastV2() {
    static const SortformerConfig config = preset(Variant::fastV2, 6, 7, 40);
    return config;
}

SortformerConfig SortformerConfig::fastV2_1() {
    static const SortformerConfig config = preset(Variant::fastV2_1, 6, 7, 40);
    return config;
}

SortformerConfig SortformerConfig::balancedV2() {
    static const SortformerConfig config = preset(Variant::balancedV2, 6, 7, 188);
    return config;
}

SortformerConfig SortformerConfig::balancedV2_1() {
    static const SortformerConfig config = preset(Variant::balancedV2_1, 6, 7, 188);
    return config;
}

// chunkMelFrames() gives (340 + 1 + 40) × 8 = 3048 here, against (6 + 1 + 7) × 8 = 112 for the
// fast and balanced presets.
SortformerConfig SortformerConfig::highContextV2() {
    static const SortformerConfig config = preset(Variant::highContextV2, 340, 40, 40);
    return config;
}

SortformerConfig SortformerConfig::highContextV2_1() {
    static const SortformerConfig config = preset(Variant::highContextV2_1, 340, 40, 40);
    return config;
}

SortformerConfig SortformerConfig::efficientV2_1() {
    static const SortformerConfig config = preset(Variant::efficientV2_1, 25, 7, 40);
    return config;
}

} // namespace pelnor::speech

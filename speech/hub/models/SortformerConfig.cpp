/*
 * Builds the diarizer's geometry in two ways: make() copies the caller's parameters and clamps
 * three of them, while the presets go through preset(), which overwrites five fields of a
 * default-made value and clamps nothing. The presets are built once, in function-local statics,
 * and handed out by value, so a caller may change its copy freely.
 */
#include "hub/models/SortformerConfig.h"

#include <algorithm>

namespace pelnor::speech {

namespace {

using ModelNames::Sortformer::Variant;

// Fields not passed here, such as spkcacheLen and precision, keep the struct's defaults. A new
// preset has to respect make()'s limits by itself: for balancedV2 the period 144 lies within [6,
// 188 + 6].
SortformerConfig preset(Variant variant, int chunkLen, int chunkRightContext, int fifoLen,
                        int spkcacheUpdatePeriod) {
    SortformerConfig config;
    config.modelVariant = variant;
    config.chunkLen = chunkLen;
    config.chunkRightContext = chunkRightContext;
    config.fifoLen = fifoLen;
    config.spkcacheUpdatePeriod = spkcacheUpdatePeriod;
    return config;
}

} // namespace

SortformerConfig SortformerConfig::make(const Parameters& p) {
    SortformerConfig config;
    config.modelVariant = p.modelVariant;
    config.precision = p.precision;
    // Clamped before the update period, whose limits use this value and not p.chunkLen.
    config.chunkLen = std::max(p.chunkLen, 1);
    config.chunkLeftContext = p.chunkLeftContext;
    config.chunkRightContext = p.chunkRightContext;
    config.fifoLen = p.fifoLen;
    // With 3 silence frames the floor is (3 + 1) * 4 = 16: 10 becomes 16, 188 stays. The 4 is a
    // literal and does not follow numSpeakers.
    config.spkcacheLen = std::max(p.spkcacheLen, (p.spkcacheSilFramesPerSpk + 1) * 4);
    // The lower limit is applied last, so it wins if a negative fifoLen puts the upper one below
    // it. With chunkLen 6 and fifoLen 40, 100 becomes 46 and 2 becomes 6.
    config.spkcacheUpdatePeriod =
        std::max(std::min(p.spkcacheUpdatePeriod, p.fifoLen + config.chunkLen), config.chunkLen);
    config.silenceThreshold = p.silenceThreshold;
    config.spkcacheSilFramesPerSpk = p.spkcacheSilFramesPerSpk;
    config.predScoreThreshold = p.predScoreThreshold;
    config.scoresBoostLatest = p.scoresBoostLatest;
    config.strongBoostRate = p.strongBoostRate;
    config.weakBoostRate = p.weakBoostRate;
    config.minPosScoresRate = p.minPosScoresRate;
    config.debugMode = p.debugMode;
    return config;
}

SortformerConfig SortformerConfig::standard() {
    return fastV2_1();
}

SortformerConfig SortformerConfig::fastV2() {
    static const SortformerConfig config = preset(Variant::fastV2, 6, 7, 40, 31);
    return config;
}

SortformerConfig SortformerConfig::fastV2_1() {
    static const SortformerConfig config = preset(Variant::fastV2_1, 6, 7, 40, 31);
    return config;
}

SortformerConfig SortformerConfig::balancedV2() {
    static const SortformerConfig config = preset(Variant::balancedV2, 6, 7, 188, 144);
    return config;
}

SortformerConfig SortformerConfig::balancedV2_1() {
    static const SortformerConfig config = preset(Variant::balancedV2_1, 6, 7, 188, 144);
    return config;
}

SortformerConfig SortformerConfig::highContextV2() {
    static const SortformerConfig config = preset(Variant::highContextV2, 340, 40, 40, 340);
    return config;
}

SortformerConfig SortformerConfig::highContextV2_1() {
    static const SortformerConfig config = preset(Variant::highContextV2_1, 340, 40, 40, 340);
    return config;
}

SortformerConfig SortformerConfig::efficientV2_1() {
    static const SortformerConfig config = preset(Variant::efficientV2_1, 25, 7, 40, 31);
    return config;
}

} // namespace pelnor::speech

#pragma once

#include "hub/models/ModelNames.h"

#include <optional>

namespace pelnor::speech {

// The geometry of the streaming Sortformer diarizer: which model file it runs, how the mel
// stream is cut into chunks (lengths in model frames), the sizes of the FIFO and the speaker
// cache, and the constants of the cache compression. A plain value; the diarizer, its models
// and its state updater each keep a copy. A default-made value has the default geometry and
// no variant. The presets are the settings that match each variant's model, all at fp16;
// make() is the clamping initializer.
struct SortformerConfig {
    std::optional<ModelNames::Sortformer::Variant> modelVariant;
    ModelNames::Sortformer::ModelPrecision precision = ModelNames::Sortformer::ModelPrecision::fp16;
    int numSpeakers = 4;
    int preEncoderDims = 512;
    int subsamplingFactor = 8; // mel frames per model frame
    int chunkLen = 6;
    int chunkLeftContext = 1;
    int chunkRightContext = 7;
    int fifoLen = 40;
    int spkcacheLen = 188;
    int spkcacheUpdatePeriod = 31;
    int spkcacheSilFramesPerSpk = 3;
    bool debugMode = false;
    int sampleRate = 16000;
    int melWindow = 400;
    int melStride = 160;
    int melFeatures = 128;
    float silenceThreshold = 0.2F;
    float predScoreThreshold = 0.25F;
    float scoresBoostLatest = 0.05F;
    float strongBoostRate = 0.75F;
    float weakBoostRate = 1.5F;
    float minPosScoresRate = 0.5F;
    int maxIndex = 99999; // marks an unused cache slot

    // The initializer's parameters; the fields that are not parameters keep their defaults.
    struct Parameters {
        std::optional<ModelNames::Sortformer::Variant> modelVariant;
        ModelNames::Sortformer::ModelPrecision precision =
            ModelNames::Sortformer::ModelPrecision::fp16;
        int chunkLen = 6;
        int chunkLeftContext = 1;
        int chunkRightContext = 7;
        int fifoLen = 40;
        int spkcacheLen = 188;
        int spkcacheUpdatePeriod = 31;
        float silenceThreshold = 0.2F;
        int spkcacheSilFramesPerSpk = 3;
        float predScoreThreshold = 0.25F;
        float scoresBoostLatest = 0.05F;
        float strongBoostRate = 0.75F;
        float weakBoostRate = 1.5F;
        float minPosScoresRate = 0.5F;
        bool debugMode = false;
    };
    // chunkLen at least 1; spkcacheLen at least (silence frames + 1) × 4; the update period
    // within [chunkLen, fifoLen + chunkLen].
    static SortformerConfig make(const Parameters& parameters);

    // Seconds per model frame, in single precision (0.08 with the presets).
    float frameDurationSeconds() const {
        return static_cast<float>(subsamplingFactor * melStride) / static_cast<float>(sampleRate);
    }
    // Mel frames of one full chunk with both contexts.
    int chunkMelFrames() const {
        return (chunkLen + chunkLeftContext + chunkRightContext) * subsamplingFactor;
    }
    // Mel frames of one chunk core.
    int coreFrames() const { return subsamplingFactor * chunkLen; }
    // Same chunk mel frames, FIFO and cache sizes; the variant is not compared.
    bool isCompatible(const SortformerConfig& other) const {
        return chunkMelFrames() == other.chunkMelFrames() && fifoLen == other.fifoLen &&
               spkcacheLen == other.spkcacheLen;
    }

    static SortformerConfig standard(); // the default preset, fastV2_1's values
    static SortformerConfig fastV2();
    static SortformerConfig fastV2_1();
    static SortformerConfig balancedV2();
    static SortformerConfig balancedV2_1();
    static SortformerConfig highContextV2();
    static SortformerConfig highContextV2_1();
    static SortformerConfig efficientV2_1();
};

} // namespace pelnor::speech

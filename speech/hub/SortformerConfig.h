#pragma once

#include "hub/ModelNames.h"

#include <optional>

namespace pelnor::speech {

// The geometry of the streaming Sortformer diarizer that the model file names read: which
// file it runs and how its input is cut into chunks (lengths in model frames). The presets
// are the settings that match each variant's model, all at fp16.
struct SortformerConfig {
    std::optional<ModelNames::Sortformer::Variant> modelVariant;
    ModelNames::Sortformer::ModelPrecision precision = ModelNames::Sortformer::ModelPrecision::fp16;
    int subsamplingFactor = 8;
    int chunkLen = 6;
    int chunkLeftContext = 1;
    int chunkRightContext = 7;
    int fifoLen = 40;
    int spkcacheLen = 188;

    // Mel frames of one full chunk with both contexts.
    int chunkMelFrames() const {
        return (chunkLen + chunkLeftContext + chunkRightContext) * subsamplingFactor;
    }

    static SortformerConfig fastV2();
    static SortformerConfig fastV2_1();
    static SortformerConfig balancedV2();
    static SortformerConfig balancedV2_1();
    static SortformerConfig highContextV2();
    static SortformerConfig highContextV2_1();
    static SortformerConfig efficientV2_1();
};

} // namespace pelnor::speech

/*
 * Turns repository rows, model variants and precisions into the file names a cached copy must
 * hold, and pairs each Sortformer variant with its preset settings. Sortformer paths are composed
 * in one way, precision folder, base name and extension, so fileName() and offlineBundle() stay in
 * step with subdirectory(). The last function picks the set for a repository row and returns it by
 * value, while the functions it calls hand out references to sets built on first use.
 */
#include "hub/models/ModelNames.h"

#include "hub/models/SortformerConfig.h"

#include <array>

namespace pelnor::speech::ModelNames {

const std::set<std::string>& Diarizer::requiredModels() {
    static const std::set<std::string> names{std::string(segmentationFile),
                                             std::string(embeddingFile)};
    return names;
}

// The unqualified names resolve inside OfflineDiarizer, so segmentationFile is "Segmentation.onnx"
// here and "pyannote_segmentation.onnx" in Diarizer. The two sets share no file, so a copy
// complete for one pipeline does not satisfy the other.
const std::set<std::string>& OfflineDiarizer::requiredModels() {
    static const std::set<std::string> names{std::string(segmentationFile), std::string(fbankFile),
                                             std::string(embeddingFile), std::string(pldaRhoFile),
                                             std::string(pldaParameters)};
    return names;
}

const std::set<std::string>& Nemotron3::requiredAssets() {
    static const std::set<std::string> names{std::string(silenceEmbeddingFile),
                                             std::string(preEncodeProjectionFile)};
    return names;
}

namespace Sortformer {

namespace {
constexpr std::array<ModelPrecision, 2> kPrecisions{ModelPrecision::fp16,
                                                    ModelPrecision::palettized};
// Both allVariants() and the required set read this list, so a new variant must be added here as
// well as to the switches in name() and defaultConfiguration(). The order follows the enum, as
// allVariants() promises.
constexpr std::array<Variant, 7> kVariants{
    Variant::fastV2,        Variant::fastV2_1,        Variant::balancedV2,   Variant::balancedV2_1,
    Variant::highContextV2, Variant::highContextV2_1, Variant::efficientV2_1};
} // namespace

std::span<const ModelPrecision> allPrecisions() {
    return kPrecisions;
}

std::string_view rawValue(ModelPrecision precision) {
    return precision == ModelPrecision::fp16 ? "fp16" : "palettized";
}

// Must stay the inverse of rawValue(). The comparison is case-sensitive, so "FP16" gives none.
std::optional<ModelPrecision> precisionFromRawValue(std::string_view rawValue) {
    if (rawValue == "fp16") {
        return ModelPrecision::fp16;
    }
    if (rawValue == "palettized") {
        return ModelPrecision::palettized;
    }
    return std::nullopt;
}

std::string_view subdirectory(ModelPrecision precision) {
    return precision == ModelPrecision::fp16 ? "v3/fp16" : "v3/palettized";
}

std::span<const Variant> allVariants() {
    return kVariants;
}

std::string_view name(Variant variant) {
    switch (variant) {
    case Variant::fastV2:
        return "Sortformer_v2";
    case Variant::fastV2_1:
        return "Sortformer_v2.1";
    case Variant::balancedV2:
        return "SortformerNvidiaLow_v2";
    case Variant::balancedV2_1:
        return "SortformerNvidiaLow_v2.1";
    case Variant::highContextV2:
        return "SortformerNvidiaHigh_v2";
    case Variant::highContextV2_1:
        return "SortformerNvidiaHigh_v2.1";
    case Variant::efficientV2_1:
        return "SortformerEfficient_v2.1";
    }
    // Reached only by a value outside the enum. It names the same variant that
    // defaultConfiguration() falls back to, so file and settings still match.
    return "Sortformer_v2.1";
}

// For example, balancedV2 with palettized gives "v3/palettized/SortformerNvidiaLow_v2.onnx".
std::string fileName(Variant variant, ModelPrecision precision) {
    return std::string(subdirectory(precision)) + "/" + std::string(name(variant)) +
           std::string(modelFileExtension);
}

SortformerConfig defaultConfiguration(Variant variant) {
    switch (variant) {
    case Variant::fastV2:
        return SortformerConfig::fastV2();
    case Variant::fastV2_1:
        return SortformerConfig::fastV2_1();
    case Variant::balancedV2:
        return SortformerConfig::balancedV2();
    case Variant::balancedV2_1:
        return SortformerConfig::balancedV2_1();
    case Variant::highContextV2:
        return SortformerConfig::highContextV2();
    case Variant::highContextV2_1:
        return SortformerConfig::highContextV2_1();
    case Variant::efficientV2_1:
        return SortformerConfig::efficientV2_1();
    }
    return SortformerConfig::fastV2_1();
}

// Compares three sizes with the preset and nothing else; a different precision or modelVariant in
// the settings does not make them incompatible.
bool isCompatible(Variant variant, const SortformerConfig& config) {
    SortformerConfig preset = defaultConfiguration(variant);
    return preset.chunkMelFrames() == config.chunkMelFrames() && preset.fifoLen == config.fifoLen &&
           preset.spkcacheLen == config.spkcacheLen;
}

std::string bundle(Variant variant) {
    return fileName(variant, ModelPrecision::fp16);
}

std::string bundle(Variant variant, ModelPrecision precision) {
    return fileName(variant, precision);
}

std::optional<std::string> bundle(const SortformerConfig& config) {
    if (!config.modelVariant) {
        return std::nullopt;
    }
    return fileName(*config.modelVariant, config.precision);
}

std::string offlineBundle(ModelPrecision precision) {
    return std::string(subdirectory(precision)) + "/" + std::string(offlineModelName) +
           std::string(modelFileExtension);
}

// Holds seven fp16 paths, one per variant. Palettized files and the offline model are not part of
// the set, so a copy without them still counts as complete.
const std::set<std::string>& requiredModels() {
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        for (Variant variant : kVariants) {
            all.insert(fileName(variant, ModelPrecision::fp16));
        }
        return all;
    }();
    return names;
}

} // namespace Sortformer

std::set<std::string> requiredModels(Repo repo, const std::optional<std::string>& variant) {
    switch (repo.value()) {
    case Repo::Case::diarizer:
        // Any other variant text, "Offline" included, falls through to the two-file set.
        if (variant && *variant == "offline") {
            return OfflineDiarizer::requiredModels();
        }
        return Diarizer::requiredModels();
    case Repo::Case::sortformer:
        // The text is used verbatim as the required name, with no lookup among the known variants,
        // so the caller passes a full relative path such as "v3/fp16/Sortformer_v2.1.onnx".
        // Without a variant all seven files are required.
        if (variant) {
            return {*variant};
        }
        return Sortformer::requiredModels();
    case Repo::Case::nemotron3Diarization:
        if (variant) {
            return {*variant};
        }
        return Nemotron3::requiredAssets();
    }
    return {};
}

} // namespace pelnor::speech::ModelNames

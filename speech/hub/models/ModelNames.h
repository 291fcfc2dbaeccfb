#pragma once

#include "hub/models/Repo.h"

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace pelnor::speech {

struct SortformerConfig;

// The one place that names the speech package's model files. A model that runs on ONNX
// Runtime is one ".onnx" file with the base name of the model; companion files keep their
// names. Paths may hold "/" for files in a sub-folder of a repository row's folder. Every
// member is constant and safe to read from any thread; the sets are built once.
namespace ModelNames {

// The extension of a model file.
inline constexpr std::string_view modelFileExtension = ".onnx";

// The segmentation and speaker-embedding models of Repo::diarizer.
namespace Diarizer {
inline constexpr std::string_view segmentation = "pyannote_segmentation";
inline constexpr std::string_view embedding = "wespeaker_v2";
inline constexpr std::string_view segmentationFile = "pyannote_segmentation.onnx";
inline constexpr std::string_view embeddingFile = "wespeaker_v2.onnx";
const std::set<std::string>& requiredModels();
} // namespace Diarizer

// The offline diarizer pipeline of Repo::diarizer, variant "offline".
namespace OfflineDiarizer {
inline constexpr std::string_view segmentation = "Segmentation";
inline constexpr std::string_view fbank = "FBank";
inline constexpr std::string_view embedding = "Embedding";
inline constexpr std::string_view pldaRho = "PldaRho";
inline constexpr std::string_view segmentationFile = "Segmentation.onnx";
inline constexpr std::string_view fbankFile = "FBank.onnx";
inline constexpr std::string_view embeddingFile = "Embedding.onnx";
inline constexpr std::string_view pldaRhoFile = "PldaRho.onnx";
inline constexpr std::string_view segmentationPath = segmentationFile;
inline constexpr std::string_view fbankPath = fbankFile;
inline constexpr std::string_view embeddingPath = embeddingFile;
inline constexpr std::string_view pldaRhoPath = pldaRhoFile;
inline constexpr std::string_view pldaParameters = "plda-parameters.json";
const std::set<std::string>& requiredModels();
} // namespace OfflineDiarizer

// The streaming Nemotron-3 diarizer of Repo::nemotron3Diarization.
namespace Nemotron3 {
inline constexpr std::string_view silenceEmbeddingFile = "learnable_sil_emb.bin";
inline constexpr std::string_view preEncodeProjectionFile = "pre_encode_proj_t.bin";
// The weights release that the package expects, and the marker file that records which
// release a cached copy holds.
inline constexpr std::string_view weightsVersion = "ga-2026-09-23";
inline constexpr std::string_view weightsVersionFile = ".sonvera-nemotron3-weights";
const std::set<std::string>& requiredAssets();
} // namespace Nemotron3

// The streaming Sortformer diarizer of Repo::sortformer: seven variants in two precisions.
namespace Sortformer {

enum class ModelPrecision { fp16, palettized };
std::span<const ModelPrecision> allPrecisions();
// "fp16" or "palettized".
std::string_view rawValue(ModelPrecision precision);
// Exactly "fp16" or "palettized"; anything else gives none.
std::optional<ModelPrecision> precisionFromRawValue(std::string_view rawValue);
// "v3/fp16" or "v3/palettized".
std::string_view subdirectory(ModelPrecision precision);

enum class Variant {
    fastV2,
    fastV2_1,
    balancedV2,
    balancedV2_1,
    highContextV2,
    highContextV2_1,
    efficientV2_1
};
// Every variant, in declaration order.
std::span<const Variant> allVariants();
// The base name of the variant's model, such as "Sortformer_v2.1".
std::string_view name(Variant variant);
// subdirectory(precision) "/" name(variant) ".onnx".
std::string fileName(Variant variant, ModelPrecision precision = ModelPrecision::fp16);
// A copy of the variant's preset settings.
SortformerConfig defaultConfiguration(Variant variant);
// True when the settings cut the same input frames per chunk and keep the same FIFO and
// speaker-cache sizes as the variant's preset.
bool isCompatible(Variant variant, const SortformerConfig& config);

inline constexpr std::string_view modelsSubdirectory = "v3/fp16";
inline constexpr Variant defaultVariant = Variant::fastV2_1;
inline constexpr std::string_view defaultBundle = "v3/fp16/Sortformer_v2.1.onnx";
inline constexpr std::string_view offlineModelName = "SortformerOffline_v2.1";

std::string bundle(Variant variant);
std::string bundle(Variant variant, ModelPrecision precision);
// The file of the settings' variant at the settings' precision; none without a variant.
std::optional<std::string> bundle(const SortformerConfig& config);
std::string offlineBundle(ModelPrecision precision);
// The fp16 file of every variant.
const std::set<std::string>& requiredModels();

} // namespace Sortformer

// The names that a complete copy of a repository row holds. For Repo::diarizer the variant
// "offline" (exactly) selects the offline pipeline; for the Sortformer and Nemotron-3 rows a
// given variant is the one name required.
std::set<std::string> requiredModels(Repo repo, const std::optional<std::string>& variant);

} // namespace ModelNames

} // namespace pelnor::speech

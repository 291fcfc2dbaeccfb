#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace pelnor::speech {

// How long one recognition took and how much memory it used. Encodes to and decodes from JSON
// with the field names as keys; gpuUtilization is left out when absent.
struct ASRPerformanceMetrics {
    double preprocessorTime = 0; // seconds
    double encoderTime = 0;
    double decoderTime = 0;
    double totalProcessingTime = 0;
    float rtfx = 0; // speed as a multiple of real time
    float peakMemoryMB = 0;
    std::optional<float> gpuUtilization; // percent

    // Eight lines: "Performance Metrics:", "- Preprocessor: 0.100s", … "- GPU Utilization: N/A".
    std::string summary() const;

    bool operator==(const ASRPerformanceMetrics&) const = default;
};

void to_json(nlohmann::json& json, const ASRPerformanceMetrics& metrics);
// Throws nlohmann::json::exception for a missing or mistyped required key.
void from_json(const nlohmann::json& json, ASRPerformanceMetrics& metrics);

} // namespace pelnor::speech

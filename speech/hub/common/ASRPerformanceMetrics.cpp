/*
 * Turns the metrics into readable text and into JSON and back. nlohmann::json finds to_json and
 * from_json by argument-dependent lookup, so they must stay in the namespace of the metrics type.
 * The two share their key names, and a field added to one has to be added to the other.
 */
#include "hub/common/ASRPerformanceMetrics.h"

#include <nlohmann/json.hpp>

#include <format>

namespace pelnor::speech {

std::string ASRPerformanceMetrics::summary() const {
    // The value is printed as stored, without scaling: 42.5 shows as 42.5%, and a missing one as
    // N/A.
    std::string gpu = gpuUtilization ? std::format("{:.1f}%", *gpuUtilization) : "N/A";
    return std::format("Performance Metrics:\n"
                       "- Preprocessor: {:.3f}s\n"
                       "- Encoder: {:.3f}s\n"
                       "- Decoder: {:.3f}s\n"
                       "- Total: {:.3f}s\n"
                       "- RTFx: {:.1f}x real-time\n"
                       "- Peak Memory: {:.1f} MB\n"
                       "- GPU Utilization: {}",
                       preprocessorTime, encoderTime, decoderTime, totalProcessingTime, rtfx,
                       peakMemoryMB, gpu);
}

void to_json(nlohmann::json& json, const ASRPerformanceMetrics& metrics) {
    // Replaces whatever the json value held before.
    json = nlohmann::json{{"preprocessorTime", metrics.preprocessorTime},
                          {"encoderTime", metrics.encoderTime},
                          {"decoderTime", metrics.decoderTime},
                          {"totalProcessingTime", metrics.totalProcessingTime},
                          {"rtfx", metrics.rtfx},
                          {"peakMemoryMB", metrics.peakMemoryMB}};
    // A missing value leaves its key out instead of writing null; from_json accepts either form.
    if (metrics.gpuUtilization) {
        json["gpuUtilization"] = *metrics.gpuUtilization;
    }
}

void from_json(const nlohmann::json& json, ASRPerformanceMetrics& metrics) {
    // at throws when a key is missing and get_to when the type does not fit. Fields are filled one
    // by one, so a throw leaves the earlier ones already changed.
    json.at("preprocessorTime").get_to(metrics.preprocessorTime);
    json.at("encoderTime").get_to(metrics.encoderTime);
    json.at("decoderTime").get_to(metrics.decoderTime);
    json.at("totalProcessingTime").get_to(metrics.totalProcessingTime);
    json.at("rtfx").get_to(metrics.rtfx);
    json.at("peakMemoryMB").get_to(metrics.peakMemoryMB);
    if (auto it = json.find("gpuUtilization"); it != json.end() && !it->is_null()) {
        metrics.gpuUtilization = it->get<float>();
    } else {
        // Clears a value left from before, so reading into a used object does not keep an old
        // figure.
        metrics.gpuUtilization.reset();
    }
}

} // namespace pelnor::speech

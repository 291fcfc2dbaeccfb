#pragma once

#include "hub/audio/AudioFormat.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pelnor::speech {

// A media sample buffer as audio capture hands it over: its format description (when the
// capture layer attached one), its sample count and the raw bytes of those samples.
struct SampleBuffer {
    std::optional<AudioFormat> formatDescription;
    std::int64_t sampleCount = 0;
    std::vector<unsigned char> bytes;
};

} // namespace pelnor::speech

#pragma once

#include <cstdint>

namespace pelnor::speech {

// Random access to a long recording at the models' rate. Read-only once made, so several
// threads may copy from one source at once.
class AudioSampleSource {
public:
    virtual ~AudioSampleSource() = default;
    virtual std::int64_t sampleCount() const = 0;
    // Copies samples offset ..< offset + count, clipped to the source, to the start of
    // `destination`; a negative offset counts as 0. Returns the number copied.
    virtual std::int64_t copySamples(float* destination, std::int64_t offset,
                                     std::int64_t count) const = 0;
};

} // namespace pelnor::speech

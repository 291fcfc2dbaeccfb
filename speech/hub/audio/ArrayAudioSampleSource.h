/*
 * Keeps a vector of samples and serves it by range or whole.
 */
#pragma once

#include "hub/audio/AudioSampleSource.h"

#include <vector>

namespace pelnor::speech {

// A sample source over samples in memory.
class ArrayAudioSampleSource : public AudioSampleSource {
public:
    explicit ArrayAudioSampleSource(std::vector<float> samples) : samples_(std::move(samples)) {}

    std::int64_t sampleCount() const override { return static_cast<std::int64_t>(samples_.size()); }
    std::int64_t copySamples(float* destination, std::int64_t offset,
                             std::int64_t count) const override;

    // The reference is valid only while this source lives; copy the vector to keep the samples
    // longer.
    const std::vector<float>& samples() const { return samples_; }

private:
    std::vector<float> samples_;
};

} // namespace pelnor::speech

#pragma once

#include "hub/audio/AudioFileReader.h"
#include "hub/audio/AudioFormat.h"
#include "hub/audio/PcmBuffer.h"
#include "hub/audio/ResamplerQuality.h"
#include "hub/audio/SampleBuffer.h"
#include "hub/common/AppLogger.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace pelnor::speech {

// Brings audio into the one format the speech models take: float32, one channel, at the
// target rate (16,000 Hz unless told otherwise). One or two channels are converted from
// channel 0; three or more are averaged and linearly resampled by hand. Every call builds
// its own resampler, so calls may run on any thread at once. Failures are
// AudioConverterError, or AudioFileReader::Error for a file that cannot be opened or read.
class AudioConverter {
public:
    explicit AudioConverter(std::optional<AudioFormat> targetFormat = std::nullopt,
                            ResamplerQuality resamplerQuality = ResamplerQuality::balanced,
                            bool debug = false);
    explicit AudioConverter(double sampleRate,
                            ResamplerQuality resamplerQuality = ResamplerQuality::balanced,
                            bool debug = false);

    const AudioFormat& targetFormat() const { return targetFormat_; }

    // Mono samples at `sourceRate` to the target rate; unchanged at the target rate.
    std::vector<float> resample(std::span<const float> samples, double sourceRate) const;
    // A PCM buffer in any format; channel 0 as it is when already in the target format.
    std::vector<float> resampleBuffer(const PcmBuffer& buffer) const;
    // A whole audio file, converted in blocks of about one second.
    std::vector<float> resampleAudioFile(const std::filesystem::path& file) const;
    // A captured sample buffer, always converted.
    std::vector<float> resampleSampleBuffer(const SampleBuffer& buffer) const;
    // The sample buffer as a PCM buffer in its own format.
    static PcmBuffer extractPcmBuffer(const SampleBuffer& buffer);
    // Appends the converted samples of an open file to `fd` as raw little-endian float32 and
    // adds their number to `sampleCount`; a failed write is thrown as a file-system error.
    void convertFile(AudioFileReader& file, int fd, std::int64_t& sampleCount) const;

private:
    std::vector<float> convertBuffer(const PcmBuffer& buffer) const;
    void convertStream(AudioFileReader& file,
                       const std::function<void(const float*, std::size_t)>& sink) const;

    AppLogger logger_{"AudioConverter"};
    AudioFormat targetFormat_;
    ResamplerQuality resamplerQuality_;
    bool debug_;
};

} // namespace pelnor::speech

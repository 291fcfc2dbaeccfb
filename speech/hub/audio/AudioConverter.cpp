/*
 * Turns sample spans, PCM buffers, captured sample buffers and audio files into mono float samples
 * at the target rate. Buffers meet in convertBuffer, which averages three or more channels itself
 * and gives channel 0 of the others to a MonoResampler. Files go through convertStream, which
 * reads block by block and hands each converted block to a sink, so a file can be collected in
 * memory or written to a descriptor by the same loop. A resampler lives for one call, gets its
 * blocks in order and is flushed once at the end.
 */
#include "hub/audio/AudioConverter.h"

#include "hub/audio/AudioConverterError.h"
#include "hub/audio/MonoResampler.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <format>
#include <system_error>

namespace pelnor::speech {

namespace {

// The most samples pushed into a resampler at once: 2,500,000 samples go in as two blocks of
// 1,048,576 and one of 402,848.
constexpr std::size_t kChunk = 1'048'576;

// A Double as its shortest text, with ".0" for whole numbers ("48000.0").
std::string doubleText(double value) {
    std::string text = std::format("{}", value);
    // The "n" catches "nan" and "inf", and the "e" an exponent such as "1e+20", none of which may
    // get ".0" added.
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace

AudioConverter::AudioConverter(std::optional<AudioFormat> targetFormat,
                               ResamplerQuality resamplerQuality, bool debug)
    : targetFormat_(targetFormat.value_or(AudioFormat::modelFormat(16000))),
      resamplerQuality_(resamplerQuality), debug_(debug) {}

AudioConverter::AudioConverter(double sampleRate, ResamplerQuality resamplerQuality, bool debug)
    : AudioConverter(AudioFormat::modelFormat(sampleRate), resamplerQuality, debug) {}

std::vector<float> AudioConverter::resample(std::span<const float> samples,
                                            double sourceRate) const {
    if (samples.empty()) {
        return {};
    }
    const double target = targetFormat_.sampleRate;
    if (sourceRate == target) {
        return {samples.begin(), samples.end()};
    }
    MonoResampler resampler(sourceRate, target, resamplerQuality_);
    std::vector<float> out;
    // Only an estimate to avoid regrowth: 48,000 samples from 48,000 Hz to 16,000 Hz reserve
    // 16,000 + 4,096. The vector can still grow past it.
    out.reserve(static_cast<std::size_t>(std::ceil(target / sourceRate * samples.size())) + 4096);
    for (std::size_t start = 0; start < samples.size(); start += kChunk) {
        std::size_t count = std::min(kChunk, samples.size() - start);
        resampler.push(samples.data() + start, count, out);
    }
    // Must follow the last push, so that whatever the resampler still keeps is added before the
    // size is logged and the result returned.
    resampler.flush(out);
    if (debug_) {
        logger_.debug("Audio resample: " + std::to_string(samples.size()) + " samples → " +
                      std::to_string(out.size()) + " samples, ratio: " +
                      doubleText(static_cast<double>(out.size()) /
                                 static_cast<double>(std::max<std::size_t>(samples.size(), 1))));
    }
    return out;
}

std::vector<float> AudioConverter::resampleBuffer(const PcmBuffer& buffer) const {
    if (buffer.format == targetFormat_) {
        const float* channel = buffer.floatChannelData(0);
        if (!channel || buffer.frameLength <= 0) {
            return {};
        }
        // Matching buffers skip convertBuffer altogether, while captured sample buffers go through
        // it even when their format already matches.
        return {channel, channel + buffer.frameLength};
    }
    return convertBuffer(buffer);
}

std::vector<float> AudioConverter::convertBuffer(const PcmBuffer& buffer) const {
    const double source = buffer.format.sampleRate;
    const double target = targetFormat_.sampleRate;
    const int channels = buffer.format.channels;
    if (channels >= 3) {
        // The averaging below reads float planes directly, so a buffer that offers none is refused
        // here.
        if (!buffer.floatChannelData(0)) {
            throw AudioConverterError::failedToCreateBuffer();
        }
        const std::int64_t n = buffer.frameLength;
        std::vector<float> mono(static_cast<std::size_t>(n), 0.0f);
        const float scale = 1.0f / static_cast<float>(channels);
        for (int c = 0; c < channels; ++c) {
            const float* plane = buffer.floatChannelData(c);
            for (std::int64_t i = 0; i < n; ++i) {
                mono[i] += plane[i];
            }
        }
        // Summing first and scaling once gives the mean: planes holding 0.2, 0.4 and 0.6 at a
        // frame sum to 1.2, and 1.2 / 3 is 0.4.
        for (float& v : mono) {
            v *= scale;
        }
        if (debug_) {
            logger_.debug("Manual resampling: " + std::to_string(channels) + " channels → mono, " +
                          doubleText(source) + "Hz → " + doubleText(target) + "Hz");
        }
        if (source == target) {
            return mono;
        }
        // Source frames per output sample. From 24,000 Hz to 16,000 Hz the step is 1.5, so 10
        // frames give floor(6.67) = 6 samples; sample 1 lies at 1.5, halfway between frames 1 and
        // 2.
        const double step = source / target;
        const auto count = static_cast<std::size_t>(std::floor(static_cast<double>(n) / step));
        std::vector<float> out(count, 0.0f);
        for (std::size_t i = 0; i < count; ++i) {
            double p = step * static_cast<double>(i);
            auto k = static_cast<std::int64_t>(std::floor(p));
            float t = static_cast<float>(p - static_cast<double>(k));
            // The last frame has no right neighbour, so positions on or after it repeat it.
            // Doubling the rate of 4 frames has a step of 0.5, and sample 7 at position 3.5 takes
            // frame 3 as it is.
            if (k < n - 1) {
                out[i] = (1.0f - t) * mono[k] + t * mono[k + 1];
            } else if (k == n - 1) {
                out[i] = mono[k];
            }
        }
        return out;
    }
    // Written as a negated comparison so that a NaN rate is refused too.
    if (channels < 1 || !(source >= 1)) {
        throw AudioConverterError::failedToCreateConverter();
    }
    std::vector<float> channel = buffer.channelAsFloat(0);
    // A channel whose size differs from the frame count is an error, not a shorter result; a
    // negative frame count is compared as 0.
    if (channel.size() != static_cast<std::size_t>(std::max<std::int64_t>(buffer.frameLength, 0))) {
        throw AudioConverterError::failedToCreateBuffer();
    }
    std::vector<float> out;
    if (source == target) {
        out = std::move(channel);
    } else {
        MonoResampler resampler(source, target, resamplerQuality_);
        out.reserve(static_cast<std::size_t>(std::ceil(target / source * channel.size())));
        for (std::size_t start = 0; start < channel.size(); start += kChunk) {
            resampler.push(channel.data() + start, std::min(kChunk, channel.size() - start), out);
        }
        resampler.flush(out);
    }
    if (debug_) {
        logger_.debug(
            "Audio conversion: " + std::to_string(buffer.frameLength) + " samples → " +
            std::to_string(out.size()) + " samples, ratio: " +
            doubleText(static_cast<double>(out.size()) / static_cast<double>(buffer.frameLength)));
    }
    return out;
}

PcmBuffer AudioConverter::extractPcmBuffer(const SampleBuffer& buffer) {
    if (!buffer.formatDescription) {
        throw AudioConverterError::sampleBufferFormatMissing();
    }
    const AudioFormat& format = *buffer.formatDescription;
    if (format.channels < 1 || !(format.sampleRate >= 1)) {
        throw AudioConverterError::failedToCreateSourceFormat();
    }
    // The upper bound is the largest signed 32-bit value; both checks come before anything is
    // allocated.
    if (buffer.sampleCount < 0 || buffer.sampleCount > 0x7fffffff) {
        throw AudioConverterError::failedToCreateBuffer();
    }
    PcmBuffer pcm = PcmBuffer::allocate(format, buffer.sampleCount);
    if (buffer.sampleCount > 0) {
        // The source must fill the whole allocated buffer, or memcpy would read past its end.
        // Extra source bytes are ignored.
        if (buffer.bytes.size() < pcm.data.size()) {
            throw AudioConverterError::sampleBufferCopyFailed(-1);
        }
        std::memcpy(pcm.data.data(), buffer.bytes.data(), pcm.data.size());
    }
    return pcm;
}

std::vector<float> AudioConverter::resampleSampleBuffer(const SampleBuffer& buffer) const {
    return convertBuffer(extractPcmBuffer(buffer));
}

void AudioConverter::convertStream(
    AudioFileReader& file, const std::function<void(const float*, std::size_t)>& sink) const {
    const AudioFormat source = file.processingFormat();
    // Only the rate of the configured target counts here; the rest comes from modelFormat.
    const AudioFormat target = AudioFormat::modelFormat(targetFormat_.sampleRate);
    // One second of frames, but at least 4,096: 44,100 at 44,100 Hz, and 4,096 at 2,000 Hz.
    const std::int64_t block =
        std::max<std::int64_t>(4096, static_cast<std::int64_t>(source.sampleRate));
    const std::int64_t length = file.length();
    std::optional<MonoResampler> resampler;
    // Without a resampler the blocks go to the sink unchanged. Any difference in format, not just
    // in rate, creates one.
    if (!(source == target)) {
        resampler.emplace(source.sampleRate, target.sampleRate, resamplerQuality_);
    }
    std::vector<float> converted;
    bool readAny = false;
    for (;;) {
        PcmBuffer chunk;
        try {
            chunk = file.read(block);
        } catch (const AudioFileReader::Error&) {
            // The length is an estimate, so a failure within one block of it counts as the end,
            // provided something was read. With 480,000 frames and blocks of 48,000, a failure at
            // 432,000 ends the stream, while one at 384,000 is thrown on.
            std::int64_t left = length - file.framePosition();
            if (readAny && length >= 0 && left <= block) {
                logger_.warning("Read failed " + std::to_string(left) +
                                " frames before the estimated end; treating it as end of file");
                break;
            }
            throw;
        }
        if (chunk.frameLength == 0) {
            break;
        }
        readAny = true;
        const float* channel = chunk.floatChannelData(0);
        if (!resampler) {
            // The pointer is good only during the call, since the chunk is replaced on the next
            // pass; a sink must copy what it keeps.
            sink(channel, static_cast<std::size_t>(chunk.frameLength));
            continue;
        }
        converted.clear();
        resampler->push(channel, static_cast<std::size_t>(chunk.frameLength), converted);
        if (!converted.empty()) {
            sink(converted.data(), converted.size());
        }
    }
    // Runs after a tolerated read failure as well, so the resampler's remaining output still
    // reaches the sink.
    if (resampler) {
        converted.clear();
        resampler->flush(converted);
        if (!converted.empty()) {
            sink(converted.data(), converted.size());
        }
    }
}

std::vector<float> AudioConverter::resampleAudioFile(const std::filesystem::path& file) const {
    AudioFileReader reader(file);
    std::vector<float> out;
    // The length serves only to reserve room; a file without a positive length is converted all
    // the same.
    if (reader.length() > 0) {
        out.reserve(static_cast<std::size_t>(
                        std::ceil(targetFormat_.sampleRate / reader.processingFormat().sampleRate *
                                  static_cast<double>(reader.length()))) +
                    4096);
    }
    convertStream(reader, [&](const float* samples, std::size_t count) {
        out.insert(out.end(), samples, samples + count);
    });
    return out;
}

void AudioConverter::convertFile(AudioFileReader& file, int fd, std::int64_t& sampleCount) const {
    convertStream(file, [&](const float* samples, std::size_t count) {
        const auto* bytes = reinterpret_cast<const char*>(samples);
        std::size_t size = count * sizeof(float);
        std::size_t written = 0;
        // write may take fewer bytes than offered, so the loop goes on from where it stopped, and
        // an interrupted call is simply repeated.
        while (written < size) {
            ssize_t n = ::write(fd, bytes + written, size - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                throw std::filesystem::filesystem_error(
                    "cannot write converted audio",
                    std::error_code(errno, std::generic_category()));
            }
            written += static_cast<std::size_t>(n);
        }
        // Counted only once the whole block is out: after a failed write the descriptor may hold
        // more samples than sampleCount tells.
        sampleCount += static_cast<std::int64_t>(count);
    });
}

} // namespace pelnor::speech

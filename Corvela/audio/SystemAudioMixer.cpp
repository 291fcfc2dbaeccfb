/*
 * Turns each cycle of interleaved buffers into mono, watches it for silence and level, and gathers
 * it into chunks of a tenth of a second for the handler. A cycle is averaged down per buffer and
 * summed, then takes one of two routes: the plain one converts the finished mix, while the echo
 * one keeps microphone and system apart until the canceller has run and mixes them afterwards.
 * Leftover samples, silence counters and peaks carry over between cycles, so cycles must arrive in
 * order and one at a time. Only the two layouts are guarded by a mutex.
 */
#include "audio/SystemAudioMixer.h"

#include "audio/AudioCapture.h"

#include <algorithm>
#include <cmath>
#include <format>

namespace corvela {

namespace {

// Peak amplitude below which a whole cycle counts as silent.
constexpr float kSilence = 0.00001f;

// The fraction is cut off: 48000 Hz gives 4800 frames. The minimum of 1 matters because a chunk of
// 0 would keep the loops in plainPath and echoPath from ending.
std::int64_t chunkFramesFor(double rate) {
    return std::max<std::int64_t>(static_cast<std::int64_t>(rate * 0.1), 1);
}

// `count` must not exceed the size. The rest moves to the front, so pointers and spans into the
// vector are invalid afterwards.
void takeFront(std::vector<float>& from, std::size_t count) {
    from.erase(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace

SystemAudioMixer::SystemAudioMixer(double deviceRate, bool includesMicrophone,
                                   double silenceReportAfter,
                                   std::unique_ptr<AudioConverter> converter,
                                   std::unique_ptr<AudioConverter> systemConverter,
                                   std::unique_ptr<pelnor::EchoCanceller> echo, Callbacks callbacks)
    : rate_(deviceRate), includesMicrophone_(includesMicrophone),
      silenceReportAfter_(silenceReportAfter), chunkFrames_(chunkFramesFor(deviceRate)),
      converter_(std::move(converter)), systemConverter_(std::move(systemConverter)),
      echo_(std::move(echo)), callbacks_(std::move(callbacks)),
      nextSilenceReport_(silenceReportAfter) {}

// Sizes count floats across channels, so 960 floats in 2 channels are 480 frames. The longest
// buffer decides, and those without channels are skipped to avoid dividing by zero.
std::size_t SystemAudioMixer::frameCount(std::span<const Buffer> buffers) {
    std::size_t frames = 0;
    for (const Buffer& buffer : buffers) {
        if (buffer.channels > 0) {
            frames = std::max(frames, buffer.data.size() / buffer.channels);
        }
    }
    return frames;
}

std::string SystemAudioMixer::describe(std::span<const Buffer> buffers) {
    std::string text;
    for (const Buffer& buffer : buffers) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::format("{}ch/{}B", buffer.channels, buffer.data.size() * sizeof(float));
    }
    return text;
}

SystemAudioMixer::Layouts SystemAudioMixer::layouts() const {
    std::lock_guard lock(layoutMutex_);
    return {builtLayout_, seenLayout_};
}

void SystemAudioMixer::process(std::span<const Buffer> buffers) {
    // Both routes use the handler and the converter without checking them again.
    if (!callbacks_.handler || !converter_) {
        return;
    }
    const std::size_t frames = frameCount(buffers);

    std::vector<std::uint32_t> layout;
    layout.reserve(buffers.size());
    for (const Buffer& buffer : buffers) {
        layout.push_back(buffer.channels);
    }
    {
        // The lock ends with this block, so it is not held while callbacks run.
        std::lock_guard lock(layoutMutex_);
        if (builtLayout_.empty()) {
            builtLayout_ = layout;
        }
        seenLayout_ = layout;
        // The first non-empty layout is binding. If it was 1 and 2 channels, a later cycle with
        // just 2 is dropped here before any counter or pending sample changes, and only the seen
        // layout records it.
        if (layout != builtLayout_ || frames < 1) {
            return;
        }
    }

    const bool onEchoPath = echo_ && buffers.size() > 1;
    mix_.assign(frames, 0.0f);
    if (onEchoPath) {
        microphone_.assign(frames, 0.0f);
        system_.assign(frames, 0.0f);
    }
    energies_.assign(buffers.size(), 0.0f);
    if (streamPeaks_.size() < buffers.size()) {
        streamPeaks_.resize(buffers.size(), 0.0f);
    }

    int mixed = 0;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const Buffer& buffer = buffers[i];
        const std::uint32_t c = buffer.channels;
        if (c == 0 || buffer.data.empty()) {
            continue;
        }
        ++mixed;
        const bool last = i + 1 == buffers.size();
        float peak = 0;
        // A shorter buffer adds nothing to the tail of the mix, which stays at the zeros assigned
        // above.
        const std::size_t own = std::min(buffer.data.size() / c, frames);
        // Channels are averaged, not added: a stereo frame of 0.5 and 0.1 becomes 0.3.
        const float scale = 1.0f / static_cast<float>(c);
        for (std::size_t j = 0; j < own; ++j) {
            const float* frame = buffer.data.data() + j * c;
            float sum = 0;
            for (std::uint32_t k = 0; k < c; ++k) {
                sum += frame[k];
            }
            const float v = scale * sum;
            mix_[j] += v;
            if (onEchoPath) {
                if (last) {
                    system_[j] = v;
                } else {
                    microphone_[j] += v;
                }
            }
            energies_[i] += v * v;
            peak = std::max(peak, std::fabs(v));
        }
        streamPeaks_[i] = std::max(streamPeaks_[i], peak);
    }
    // Two streams at 0.8 and 0.7 add up to 1.5 and are cut to 1. A single stream passes unclamped.
    if (mixed >= 2) {
        for (float& v : mix_) {
            v = std::clamp(v, -1.0f, 1.0f);
        }
    }

    // Levels are sums of squares over the cycle, not means. On the echo route they are reported
    // per chunk instead, after the echo is removed.
    if (!onEchoPath && includesMicrophone_ && buffers.size() >= 2 && callbacks_.onLevels) {
        float microphone = 0;
        for (std::size_t i = 0; i + 1 < buffers.size(); ++i) {
            microphone += energies_[i];
        }
        callbacks_.onLevels(microphone, energies_.back());
    }

    levelFrames_ += static_cast<std::int64_t>(frames);
    // Counted in frames, not by a clock: at 48000 Hz a line comes after 720000 processed frames,
    // and the peaks start afresh.
    if (static_cast<double>(levelFrames_) >= rate_ * 15) {
        std::string line = "levels: ";
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            line += std::format("{}{}ch peak {:.3f}", i ? ", " : "", buffers[i].channels,
                                streamPeaks_[i]);
        }
        if (callbacks_.log) {
            callbacks_.log(pelnor::LogLevel::Info, line);
        }
        std::ranges::fill(streamPeaks_, 0.0f);
        levelFrames_ = 0;
    }

    float loudest = 0;
    for (float v : mix_) {
        loudest = std::max(loudest, std::fabs(v));
    }
    // The test is on the mix, so sound from either side ends the silence and restores the first
    // threshold.
    if (!mix_.empty() && loudest >= kSilence) {
        silentFrames_ = 0;
        nextSilenceReport_ = silenceReportAfter_;
    } else {
        silentFrames_ += static_cast<std::int64_t>(frames);
        const double silence = static_cast<double>(silentFrames_) / rate_;
        // With a threshold of 10 s, unbroken silence is reported at about 10, 70 and 130 s.
        if (nextSilenceReport_ <= silence) {
            nextSilenceReport_ = silence + 60;
            if (callbacks_.onSilence) {
                callbacks_.onSilence(silence);
            }
        }
    }

    if (onEchoPath && systemConverter_) {
        echoPath(microphone_, system_);
    } else {
        plainPath(mix_);
    }
}

// Chunks are read at a growing offset and erased once at the end; less than a chunk waits for the
// next cycle. With 480 frames a cycle and chunks of 4800, the handler runs on every tenth. It gets
// the buffer at the device rate along with the converted samples.
void SystemAudioMixer::plainPath(std::span<const float> mix) {
    pending_.insert(pending_.end(), mix.begin(), mix.end());
    const auto chunk = static_cast<std::size_t>(chunkFrames_);
    std::size_t used = 0;
    while (pending_.size() - used >= chunk) {
        auto buffer = std::make_shared<PcmBuffer>();
        buffer->sampleRate = rate_;
        buffer->channels = 1;
        buffer->samples.assign(pending_.begin() + static_cast<std::ptrdiff_t>(used),
                               pending_.begin() + static_cast<std::ptrdiff_t>(used + chunk));
        used += chunk;
        auto samples = AudioCapture::convert(*buffer, *converter_);
        callbacks_.handler(buffer, samples);
    }
    takeFront(pending_, used);
}

std::vector<float> SystemAudioMixer::toMix(AudioConverter& converter, const float* samples,
                                           std::size_t count) {
    PcmBuffer chunk{rate_, 1, std::vector<float>(samples, samples + count)};
    return AudioCapture::convert(chunk, converter);
}

// Both pending queues grow by the same number of frames and shrink by the same chunk, so they stay
// aligned in time.
void SystemAudioMixer::echoPath(std::span<const float> microphone, std::span<const float> system) {
    pendingMicrophone_.insert(pendingMicrophone_.end(), microphone.begin(), microphone.end());
    pendingSystem_.insert(pendingSystem_.end(), system.begin(), system.end());
    const auto chunk = static_cast<std::size_t>(chunkFrames_);
    while (pendingMicrophone_.size() >= chunk && pendingSystem_.size() >= chunk) {
        auto mic16 = toMix(*converter_, pendingMicrophone_.data(), chunk);
        auto sys16 = toMix(*systemConverter_, pendingSystem_.data(), chunk);
        takeFront(pendingMicrophone_, chunk);
        takeFront(pendingSystem_, chunk);
        // The converted input is held because the canceller may return a different number of
        // samples than it was given.
        heldMicrophone_.insert(heldMicrophone_.end(), mic16.begin(), mic16.end());
        heldSystem_.insert(heldSystem_.end(), sys16.begin(), sys16.end());

        auto cleaned = echo_->process(mic16, sys16);
        // If 1600 samples go in and 1440 come out, 1440 are mixed and 160 of each held stream wait
        // for the next output.
        const std::size_t n =
            std::min({cleaned.size(), heldMicrophone_.size(), heldSystem_.size()});
        if (n < 1) {
            continue;
        }
        auto buffer = std::make_shared<PcmBuffer>();
        buffer->sampleRate = converter_->outputRate();
        buffer->channels = 1;
        buffer->samples.resize(n);
        float microphoneEnergy = 0;
        float systemEnergy = 0;
        for (std::size_t k = 0; k < n; ++k) {
            // The system sound is added back from the held copy, so the canceller's output is
            // paired with the oldest held samples.
            buffer->samples[k] = std::clamp(cleaned[k] + heldSystem_[k], -1.0f, 1.0f);
            microphoneEnergy += cleaned[k] * cleaned[k];
            systemEnergy += heldSystem_[k] * heldSystem_[k];
        }
        if (callbacks_.onLevels) {
            callbacks_.onLevels(microphoneEnergy, systemEnergy);
        }
        if (callbacks_.onChannels) {
            callbacks_.onChannels(std::span(heldMicrophone_).first(n),
                                  std::span(heldSystem_).first(n), std::span(cleaned).first(n));
        }
        // Done only after onChannels, whose spans point into these vectors and hold just for that
        // call.
        takeFront(heldMicrophone_, n);
        takeFront(heldSystem_, n);
        callbacks_.handler(buffer, buffer->samples);
    }
}

} // namespace corvela

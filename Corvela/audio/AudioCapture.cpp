/*
 * Opens a record stream in the source's own format, cuts what arrives into 100 ms buffers,
 * converts each and passes it to the handler. start() settles source, format and converter before
 * it opens the stream; from then on handleFrames() feeds handleTap(), which converts, watches the
 * level and calls out. An ended stream goes through streamEnded() to retry(), which repeats until
 * a stream opens, the generation moves on or the capture is gone. The generation number ties end
 * reports and retries to the start they belong to.
 */
#include "audio/AudioCapture.h"

#include "runtime/Runtime.h"

#include <algorithm>
#include <cmath>
#include <format>

namespace corvela {

namespace {

using namespace std::chrono_literals;

constexpr float kAudible = 0.002f;
// Both counts are in converted samples at 16 kHz: 80,000 are 5 s, and 240,000 are the 15 s named
// in the summary line.
constexpr std::int64_t kFlatWarningFrames = 80'000;
constexpr std::int64_t kSummaryFrames = 240'000;

} // namespace

AudioCapture::AudioCapture(pelnor::LogSink log, std::shared_ptr<SoundServer> server,
                           std::shared_ptr<pelnor::Clock> clock)
    : log_(std::move(log)), server_(server ? std::move(server) : AudioInputDevice::server()),
      clock_(clock ? std::move(clock) : pelnor::system_clock()),
      lifetime_(std::make_shared<Lifetime>()), silentSince_(clock_->wall()) {
    lifetime_->capture = this;
}

AudioCapture::~AudioCapture() {
    {
        // Waits for a retry that is already running, since it holds this mutex to its end; a later
        // one finds the null pointer and returns without touching the members.
        std::lock_guard lock(lifetime_->mutex);
        lifetime_->capture = nullptr;
    }
    stop();
}

void AudioCapture::log(pelnor::LogLevel level, std::string_view line) const {
    if (log_) {
        log_(level, line);
    }
}

std::expected<void, AudioError> AudioCapture::start(std::optional<AudioInputDevice> device) {
    stop();
    const std::uint64_t generation = ++generation_;
    device_ = device;
    lastDevice_ = device;

    if (device) {
        auto source = server_->source(device->uid);
        if (!source) {
            return std::unexpected(AudioError::server(source.error().code, source.error().message));
        }
        // Remembered only once the server has found the device, so a start that fails above leaves
        // the earlier choice for the next start without a device.
        inputSource_ = device->uid;
    }

    std::string name = inputSource_;
    if (name.empty()) {
        auto fallback = server_->defaultSource();
        if (!fallback) {
            return std::unexpected(
                AudioError::server(fallback.error().code, fallback.error().message));
        }
        // The default's name goes into recordingSource_ but not inputSource_, so the next start
        // without a remembered source asks for the default anew.
        name = fallback->value_or("");
    }
    SoundServer::Source format;
    if (!name.empty()) {
        auto source = server_->source(name);
        if (!source && source.error().code != SoundServer::kNoEntity) {
            return std::unexpected(AudioError::server(source.error().code, source.error().message));
        }
        if (source) {
            format = *source;
        }
    }
    if (format.sampleRate == 0 || format.channels == 0) {
        return std::unexpected(
            AudioError::pelnor(kNoUsableFormat, "Input device has no usable format"));
    }
    auto converter = AudioConverter::make(format.sampleRate, format.channels);
    if (!converter) {
        return std::unexpected(AudioError::pelnor(kNoConverter, "Cannot build audio converter"));
    }
    converter_ = std::move(converter);
    log(pelnor::LogLevel::Info,
        std::format("[audio] input format {} Hz × {} ch", format.sampleRate, format.channels));

    peak_ = 0;
    levelFrames_ = 0;
    heardAudio_ = false;
    silentSince_ = clock_->wall();
    pending_.clear();
    // A tenth of a second: 4,800 frames at 48,000 Hz. The floor of 1 matters below 10 Hz, where a
    // chunk of zero samples would keep the loop in handleFrames() from ending.
    tapFrames_ = std::max<std::size_t>(static_cast<std::size_t>(format.sampleRate * 0.1), 1);

    std::lock_guard lock(mutex_);
    recordingSource_ = name;
    sampleRate_ = format.sampleRate;
    channels_ = format.channels;
    if (auto opened = openStream(generation); !opened) {
        return std::unexpected(AudioError::server(opened.error().code, opened.error().message));
    }
    running_ = true;
    return {};
}

std::expected<void, SoundServer::Error> AudioCapture::openStream(std::uint64_t generation) {
    auto stream = server_->openRecord({
        .streamName = "Pelnor microphone",
        .source = recordingSource_,
        .sampleRate = sampleRate_,
        .channels = channels_,
        .fragmentFrames = static_cast<std::uint32_t>(tapFrames_),
        .movable = true,
        .onFrames = [this](const float* data, std::size_t frames) { handleFrames(data, frames); },
        .onEnded =
            [this, generation](const SoundServer::Error& error) { streamEnded(generation, error); },
    });
    if (!stream) {
        return std::unexpected(stream.error());
    }
    stream_ = std::move(*stream);
    return {};
}

void AudioCapture::stop() {
    // Raised before the stream is taken out, so that an end reported while it closes, or a retry
    // still sleeping, counts as old. The local pointer outlives the lock, so the stream is
    // destroyed with mutex_ free.
    ++generation_;
    std::unique_ptr<SoundServer::Stream> stream;
    {
        std::lock_guard lock(mutex_);
        stream = std::move(stream_);
    }
    running_ = false;
}

void AudioCapture::handleFrames(const float* interleaved, std::size_t frames) {
    const std::uint32_t channels = channels_;
    pending_.insert(pending_.end(), interleaved, interleaved + frames * channels);
    const std::size_t chunk = tapFrames_ * channels;
    std::size_t used = 0;
    // Deliveries need not match the buffer size. With 4,800-frame stereo buffers, a first delivery
    // of 6,000 frames makes one buffer of 9,600 samples, and the other 2,400 samples wait in
    // pending_.
    while (pending_.size() - used >= chunk) {
        auto buffer = std::make_shared<PcmBuffer>();
        buffer->sampleRate = sampleRate_;
        buffer->channels = channels;
        buffer->samples.assign(pending_.begin() + static_cast<std::ptrdiff_t>(used),
                               pending_.begin() + static_cast<std::ptrdiff_t>(used + chunk));
        used += chunk;
        handleTap(buffer);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

void AudioCapture::handleTap(const std::shared_ptr<const PcmBuffer>& buffer) {
    if (!handler) {
        return;
    }
    std::vector<float> samples = converter_ ? convert(*buffer, *converter_) : std::vector<float>{};
    watchLevel(samples);
    handler(buffer, samples);
}

std::vector<float> AudioCapture::convert(const PcmBuffer& buffer, AudioConverter& converter) {
    if (!(buffer.sampleRate > 0)) {
        return {};
    }
    const auto capacity = static_cast<std::size_t>(
        static_cast<std::uint32_t>(converter.outputRate() / buffer.sampleRate *
                                   static_cast<double>(buffer.frames())) +
        16);
    return converter.convert(buffer, capacity);
}

void AudioCapture::watchLevel(std::span<const float> samples) {
    const auto n = static_cast<std::int64_t>(samples.size());
    float loudest = 0;
    for (float sample : samples) {
        loudest = std::max(loudest, std::fabs(sample));
    }
    peak_ = std::max(peak_, loudest);
    levelFrames_ += n;
    const auto now = clock_->wall();
    if (loudest > kAudible) {
        if (!heardAudio_) {
            heardAudio_ = true;
            log(pelnor::LogLevel::Info,
                std::format("[audio] first audible input, peak {:.3f}", loudest));
        }
        silentSince_ = now;
    } else {
        const double quiet = std::chrono::duration<double>(now - silentSince_).count();
        // True for the buffer that reaches or crosses a multiple of 80,000, so the warning comes
        // once per 5 s of input, not with each buffer. With n = 1,600, a count of 80,000 leaves 0
        // and passes; 81,600 leaves 1,600 and does not.
        if (quiet > 10 && levelFrames_ % kFlatWarningFrames < n) {
            log(pelnor::LogLevel::Warn,
                std::format("[audio] input flat for {:.0f}s (peak {:.4f}): microphone muted, "
                            "missing, or taken by another app?",
                            quiet, peak_));
        }
    }
    if (levelFrames_ >= kSummaryFrames) {
        log(pelnor::LogLevel::Info,
            std::format("[audio] input peak {:.3f} over the last 15s", peak_));
        peak_ = 0;
        levelFrames_ = 0;
    }
}

void AudioCapture::streamEnded(std::uint64_t generation, const SoundServer::Error& error) {
    if (generation != generation_) {
        return;
    }
    // running_ stays true from here on: the capture still counts as running while it tries to
    // reopen.
    log(pelnor::LogLevel::Warn,
        std::format("[audio] input stream ended ({}): trying again every second", error.message));
    if (onInterruption) {
        onInterruption(true);
    }
    retry(generation);
}

void AudioCapture::retry(std::uint64_t generation) {
    std::weak_ptr<Lifetime> lifetime = lifetime_;
    clock_->sleep(1s).then([lifetime, generation](const auto&) {
        pelnor::runtime().post_blocking([lifetime, generation] {
            auto alive = lifetime.lock();
            if (!alive) {
                return;
            }
            std::lock_guard guard(alive->mutex);
            AudioCapture* self = alive->capture;
            if (!self || generation != self->generation_) {
                return;
            }
            bool back = false;
            {
                // Declared before the lock, so that the ended stream is destroyed after mutex_ is
                // released.
                std::unique_ptr<SoundServer::Stream> ended;
                std::lock_guard lock(self->mutex_);
                // Checked again under mutex_: stop() raises the generation before it takes this
                // lock, so either the change is seen here or stop() finds the newly opened stream
                // and takes it out.
                if (generation != self->generation_) {
                    return;
                }
                ended = std::move(self->stream_);
                auto opened = self->openStream(generation);
                // The cleared name lasts, so further retries use the default too, while
                // inputSource_ keeps the choice for the next start. Rate and channels remain those
                // of the latest start.
                if (!opened && opened.error().code == SoundServer::kNoEntity) {
                    // The source did not come back with the server: record from the default.
                    self->recordingSource_.clear();
                    opened = self->openStream(generation);
                }
                back = opened.has_value();
            }
            if (!back) {
                self->retry(generation);
                return;
            }
            self->log(pelnor::LogLevel::Info, "[audio] input stream back, capture resumed");
            if (self->onInterruption) {
                self->onInterruption(false);
            }
        });
    });
}

} // namespace corvela

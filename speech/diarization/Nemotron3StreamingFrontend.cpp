/*
 * Buffers samples, turns them into log-mel frames and cuts those into fixed-size chunks with left
 * and right context. append() just stores; nextChunk() calls extendMel() first and then takes the
 * next core. Positions are counted from the start of the stream, and audioStart_ and
 * melCacheStart_ tell which position the front of each buffer holds, so old data can be erased.
 */
#include "diarization/Nemotron3StreamingFrontend.h"

#include "diarization/DiarizerMelOptions.h"

#include <algorithm>

namespace pelnor::speech {

namespace {

constexpr std::int64_t half = 256;
constexpr std::int64_t hop = 160;
constexpr std::int64_t window = 400;

} // namespace

std::shared_ptr<AudioMelSpectrogram> Nemotron3StreamingFrontend::makeMelExtractor() {
    auto options = diarizerMelOptions();
    options.preemph = 0; // applied here, so that sample 0 of the stream stays as it is
    return std::make_shared<AudioMelSpectrogram>(options);
}

Nemotron3StreamingFrontend::Nemotron3StreamingFrontend(Nemotron3Config config,
                                                       std::shared_ptr<AudioMelSpectrogram> mel)
    : config_(std::move(config)), mel_(std::move(mel)) {}

void Nemotron3StreamingFrontend::append(std::span<const float> samples) {
    audio_.insert(audio_.end(), samples.begin(), samples.end());
    samplesReceived_ += static_cast<std::int64_t>(samples.size());
}

void Nemotron3StreamingFrontend::extendMel(bool final) {
    const std::int64_t n = samplesReceived_;
    std::int64_t target = 0;
    if (final) {
        target = n >= 1 ? (n + 2 * half - window) / hop + 1 : 0;
    } else {
        // Frame k needs the samples up to 160 k + 256, so 16000 samples give 99 frames here. The
        // final count above gives 101, the last ones with zeros for the samples that never came.
        target = n >= half ? (n - half) / hop + 1 : 0;
    }
    if (melFramesComputed_ >= target) {
        return;
    }
    const std::int64_t first = melFramesComputed_;
    // Negative for the first frame, where the buffer's zeros stand in for samples before the
    // stream.
    const std::int64_t a = hop * first - half;
    const std::int64_t b = hop * (target - 1) + half;
    std::vector<float> buffer(static_cast<std::size_t>(b - a), 0.0F);
    auto sample = [&](std::int64_t m) { return audio_[static_cast<std::size_t>(m - audioStart_)]; };
    for (std::int64_t m = std::max<std::int64_t>(a, 0); m < std::min(n, b); ++m) {
        buffer[static_cast<std::size_t>(m - a)] =
            m == 0 ? sample(0) : sample(m) - preemph_ * sample(m - 1);
    }
    const auto count = static_cast<int>(target - first);
    const auto frames =
        mel_->computeFlat(buffer, 0.0F, AudioMelSpectrogram::PaddingMode::prePadded, count);
    melCache_.insert(melCache_.end(), frames.mel.begin(),
                     frames.mel.begin() + static_cast<std::ptrdiff_t>(count) * config_.melFeatures);
    melFramesComputed_ = target;
    // Keep one sample before the next frame's FFT frame, for the pre-emphasis.
    const std::int64_t keep = std::min(n, std::max<std::int64_t>(hop * target - half - 1, 0));
    // The bound n in keep matters after a final call: 48 samples give two frames, 2 * 160 - 257 is
    // 63, and erasing that many would run past the end.
    if (audioStart_ < keep) {
        audio_.erase(audio_.begin(), audio_.begin() + (keep - audioStart_));
        audioStart_ = keep;
    }
}

std::optional<Nemotron3MelChunk> Nemotron3StreamingFrontend::nextChunk(bool final) {
    extendMel(final);
    const int S = config_.subsamplingFactor;
    const int F = config_.melFeatures;
    const std::int64_t lcMel = config_.chunkLeftContext * S;
    const std::int64_t coreMel = config_.chunkLen * S;
    const std::int64_t rcMel = config_.chunkRightContext * S;
    const std::int64_t capacity = config_.chunkMelFrames();
    const std::int64_t m = melFramesComputed_;
    const std::int64_t q = nextCoreMel_;
    // A final call takes any remaining core, however short; otherwise the full core and right
    // context must exist. Repeated final calls drain the rest and then return nothing.
    if (final ? q >= m : m < q + coreMel + rcMel) {
        return std::nullopt;
    }
    const std::int64_t coreEnd = std::min(q + coreMel, m);
    const std::int64_t right = std::min(m - coreEnd, rcMel);
    const std::int64_t left = std::min(q, lcMel);
    const std::int64_t start = q - left;
    const std::int64_t length = coreEnd + right - start;
    Nemotron3MelChunk chunk;
    // The features keep the full capacity, with zeros after the frames in use.
    chunk.features.assign(static_cast<std::size_t>(capacity * F), 0.0F);
    const auto from = melCache_.begin() + (start - melCacheStart_) * F;
    std::copy(from, from + length * F, chunk.features.begin());
    chunk.length = static_cast<int>(length);
    chunk.leftOffset = static_cast<int>(left);
    chunk.rightOffset = static_cast<int>(right);
    nextCoreMel_ = coreEnd;
    // The next chunk starts at most lcMel frames before coreEnd, so older frames can go.
    const std::int64_t keep = coreEnd - lcMel;
    if (keep > melCacheStart_) {
        melCache_.erase(melCache_.begin(), melCache_.begin() + (keep - melCacheStart_) * F);
        melCacheStart_ = keep;
    }
    return chunk;
}

// The next sample counts as sample 0 again and passes without pre-emphasis.
void Nemotron3StreamingFrontend::reset() {
    audio_.clear();
    melCache_.clear();
    audioStart_ = 0;
    samplesReceived_ = 0;
    melCacheStart_ = 0;
    melFramesComputed_ = 0;
    nextCoreMel_ = 0;
}

} // namespace pelnor::speech

#include "audio/AudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <sys/mman.h>

namespace pelnor {

namespace {

std::size_t capacity_for(std::uint32_t sampleRate, double seconds) {
    const double product = seconds * static_cast<double>(sampleRate);
    // Written so that NaN lands on 1 too. An infinite or absurd product would make the
    // conversion below undefined; no reader can ask for more than a u32 of samples anyway.
    if (!(product >= 1.0)) {
        return 1;
    }
    constexpr double kMost = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::size_t>(std::min(product, kMost));
}

// Pages of their own, which the kernel hands out zeroed on first write: the application
// keeps its 10 s ring from the start, and until a session captures into it the ring takes no
// memory (reading untouched pages maps the shared zero page).
std::span<float> zeroedPages(std::size_t samples) {
    void* pages = ::mmap(nullptr, samples * sizeof(float), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return {static_cast<float*>(pages), samples};
}

} // namespace

AudioBuffer::AudioBuffer(std::uint32_t sampleRate, double seconds)
    : sampleRate_(sampleRate), ring_(zeroedPages(capacity_for(sampleRate, seconds))) {}

AudioBuffer::~AudioBuffer() {
    ::munmap(ring_.data(), ring_.size_bytes());
}

std::size_t AudioBuffer::available() const {
    return filled_ ? ring_.size() : writePos_;
}

std::size_t AudioBuffer::origin() const {
    return filled_ ? writePos_ : 0;
}

void AudioBuffer::push(std::span<const float> samples) {
    std::lock_guard lock(mutex_);
    const std::size_t capacity = ring_.size();
    const std::size_t k = std::min(samples.size(), capacity);
    const auto kept = samples.last(k);
    const std::size_t head = std::min(k, capacity - writePos_);
    std::copy_n(kept.begin(), head, ring_.begin() + static_cast<std::ptrdiff_t>(writePos_));
    std::copy(kept.begin() + static_cast<std::ptrdiff_t>(head), kept.end(), ring_.begin());
    if (writePos_ + k >= capacity) {
        filled_ = true;
    }
    writePos_ = (writePos_ + k) % capacity;
}

std::vector<float> AudioBuffer::last(std::uint32_t n) const {
    std::lock_guard lock(mutex_);
    const std::size_t held = available();
    const std::size_t m = std::min<std::size_t>(n, held);
    std::vector<float> out;
    out.reserve(m);
    const std::size_t first = origin() + held - m;
    for (std::size_t j = 0; j < m; ++j) {
        out.push_back(ring_[(first + j) % ring_.size()]);
    }
    return out;
}

float AudioBuffer::sum_squares(std::size_t begin, std::size_t end) const {
    const std::size_t capacity = ring_.size();
    float sum = 0.0f;
    std::size_t slot = (origin() + begin) % capacity;
    for (std::size_t j = begin; j < end; ++j) {
        const float sample = ring_[slot];
        sum += sample * sample;
        if (++slot == capacity) {
            slot = 0;
        }
    }
    return sum;
}

float AudioBuffer::rms_last(std::uint32_t n) const {
    std::lock_guard lock(mutex_);
    const std::size_t held = available();
    const std::size_t m = std::min<std::size_t>(n, held);
    if (m == 0) {
        return 0.0f;
    }
    return std::sqrt(sum_squares(held - m, held) / static_cast<float>(m));
}

std::vector<float> AudioBuffer::levels(std::uint32_t bars, float gain) const {
    std::lock_guard lock(mutex_);
    const std::size_t count = std::max<std::uint32_t>(bars, 1);
    const std::size_t capacity = ring_.size();
    const std::size_t span = std::max<std::size_t>(capacity / count, 1);
    std::vector<float> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = i * span;
        const std::size_t end = std::min(start + span, capacity);
        float value = 0.0f;
        if (end > start) {
            value = gain * std::sqrt(sum_squares(start, end) / static_cast<float>(end - start));
        }
        // fmin turns NaN into 1.0; fmax keeps a negative gain from giving a bar below 0.
        out.push_back(std::fmax(std::fmin(value, 1.0f), 0.0f));
    }
    return out;
}

void AudioBuffer::clear() {
    std::lock_guard lock(mutex_);
    // The pages go back to the system and read as zeros again.
    ::madvise(ring_.data(), ring_.size_bytes(), MADV_DONTNEED);
    writePos_ = 0;
    filled_ = false;
}

} // namespace pelnor

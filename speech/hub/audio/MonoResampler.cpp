/*
 * Wraps one libswresample context that turns mono float samples into mono float samples at another
 * rate. The constructor loads FFmpeg, sets the filter options and initialises the context, so an
 * object that exists is ready for use. push and flush both go through convert, which grows the
 * caller's vector, lets the resampler write into it and trims it to what was produced. The context
 * carries filter history between calls, so blocks must arrive in order, with flush after the last.
 */
#include "hub/audio/MonoResampler.h"

#include "hub/audio/AudioConverterError.h"
#include "hub/audio/FfmpegLibraries.h"
#include "runtime/Log.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace pelnor::speech {

MonoResampler::MonoResampler(double sourceRate, double targetRate, ResamplerQuality quality) {
    // Written as a negated range so that NaN fails as well; the upper bound keeps the rounded
    // rates within an int.
    if (!(sourceRate >= 1 && targetRate >= 1 && sourceRate < 2147483647.0 &&
          targetRate < 2147483647.0)) {
        throw AudioConverterError::failedToCreateConverter();
    }
    // This must come before the first FFmpeg call, because the libraries are loaded on demand.
    if (const auto missing = FfmpegLibraries::open()) {
        log_error("[audio] FFmpeg cannot be loaded: {}", *missing);
        throw AudioConverterError::failedToCreateConverter();
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // The output side comes first in the argument list, then the input side. Fractional rates are
    // rounded: 44100.4 becomes 44100.
    if (swr_alloc_set_opts2(&context_, &mono, AV_SAMPLE_FMT_FLT,
                            static_cast<int>(std::lround(targetRate)), &mono, AV_SAMPLE_FMT_FLT,
                            static_cast<int>(std::lround(sourceRate)), 0, nullptr) < 0 ||
        !context_) {
        throw AudioConverterError::failedToCreateConverter();
    }
    int filterSize = quality == ResamplerQuality::fast       ? 16
                     : quality == ResamplerQuality::balanced ? 32
                                                             : 64;
    // This is a base-2 logarithm: 8, 10 and 12 stand for 256, 1024 and 4096 filter phases.
    int phaseShift = quality == ResamplerQuality::fast       ? 8
                     : quality == ResamplerQuality::balanced ? 10
                                                             : 12;
    // The options shape the filter that swr_init builds, so they have to be set before it.
    av_opt_set_int(context_, "filter_size", filterSize, 0);
    av_opt_set_int(context_, "phase_shift", phaseShift, 0);
    if (quality == ResamplerQuality::best) {
        av_opt_set_double(context_, "cutoff", 0.97, 0);
    }
    if (swr_init(context_) < 0) {
        // The destructor does not run when a constructor throws, so the context is freed here.
        swr_free(&context_);
        throw AudioConverterError::failedToCreateConverter();
    }
}

MonoResampler::~MonoResampler() {
    swr_free(&context_);
}

void MonoResampler::convert(const float* samples, std::size_t count, std::vector<float>& out,
                            std::size_t limit) {
    // The resampler counts in int, so the size is checked before the casts below.
    if (count > static_cast<std::size_t>(INT32_MAX - 16)) {
        throw AudioConverterError::conversionFailed(
            std::make_exception_ptr(std::runtime_error("the block is too long")));
    }
    // An upper bound on the output that includes what the context already holds, so with a count
    // of 0 it covers the tail to be flushed.
    int room = swr_get_out_samples(context_, static_cast<int>(count));
    if (room < 0) {
        throw AudioConverterError::conversionFailed(
            std::make_exception_ptr(std::runtime_error("the resampler refused the block")));
    }
    // With room 200 and limit 50, space is 50; a vector of 100 samples grows to 150, and if 48 are
    // produced it ends at 148.
    const int space = static_cast<int>(std::min<std::size_t>(limit, room + 16));
    std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(space));
    // Taken after the resize, which may move the vector's storage.
    auto* destination = reinterpret_cast<uint8_t*>(out.data() + start);
    const auto* source = reinterpret_cast<const uint8_t*>(samples);
    int produced = swr_convert(context_, &destination, space, samples ? &source : nullptr,
                               static_cast<int>(count));
    if (produced < 0) {
        // On failure the caller's vector gets its earlier length back.
        out.resize(start);
        throw AudioConverterError::conversionFailed(
            std::make_exception_ptr(std::runtime_error("the resampler failed")));
    }
    out.resize(start + static_cast<std::size_t>(produced));
}

void MonoResampler::push(const float* samples, std::size_t count, std::vector<float>& out,
                         std::size_t limit) {
    // No input must not reach the resampler: a null block flushes its state.
    if (count > 0 && limit > 0) {
        convert(samples, count, out, limit);
    }
}

void MonoResampler::flush(std::vector<float>& out) {
    // The null block makes the resampler give up its remaining samples; SIZE_MAX leaves the
    // computed room as the only bound.
    convert(nullptr, 0, out, SIZE_MAX);
}

} // namespace pelnor::speech

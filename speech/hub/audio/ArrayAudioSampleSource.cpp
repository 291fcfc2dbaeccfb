/*
 * Copies a range of the held samples, cut to what exists.
 */
#include "hub/audio/ArrayAudioSampleSource.h"

#include <algorithm>

namespace pelnor::speech {

std::int64_t ArrayAudioSampleSource::copySamples(float* destination, std::int64_t offset,
                                                 std::int64_t count) const {
    const std::int64_t total = sampleCount();
    // A negative offset becomes 0 without shortening count: offset -5 and count 10 ask for samples
    // 0 to 9.
    offset = std::max<std::int64_t>(offset, 0);
    if (count <= 0 || total == 0 || offset >= total) {
        return 0;
    }
    const std::int64_t n = std::min(count, total - offset);
    std::copy_n(samples_.data() + offset, n, destination);
    return n;
}

} // namespace pelnor::speech

#pragma once

#include "platform/sound/PcmBuffer.h"

#include <functional>
#include <memory>
#include <span>

namespace corvela {

// Receives every captured buffer on the capture thread: the buffer in the capture's own
// format, and the same audio as 16 kHz mono samples. The buffer may be kept; the samples
// are valid for the call only.
using AudioHandler = std::function<void(const std::shared_ptr<const PcmBuffer>& buffer,
                                        std::span<const float> samples)>;

} // namespace corvela

/*
 * Queues microphone and reference samples in two pending buffers, runs the frames that both can
 * fill through the audio module, and returns the cleaned microphone audio. Within a frame the
 * reference goes in first, and the results land in two scratch arrays reused from frame to frame.
 * One mutex covers the queues, the scratch arrays and the module, so a call finishes before the
 * next one touches them.
 */
#include "echo/EchoCanceller.h"

#include "echo/WebRtcAudioProcessing.h"

#include <algorithm>

namespace pelnor {

EchoCanceller::EchoCanceller() : EchoCanceller(std::make_unique<WebRtcAudioProcessing>()) {}

EchoCanceller::EchoCanceller(std::unique_ptr<AudioProcessingModule> module)
    : module_(std::move(module)) {}

std::vector<float> EchoCanceller::process(std::span<const float> microphone,
                                          std::span<const float> reference) {
    std::lock_guard lock(mutex_);
    micPending_.insert(micPending_.end(), microphone.begin(), microphone.end());
    refPending_.insert(refPending_.end(), reference.begin(), reference.end());

    // The shorter queue decides: with 500 microphone and 330 reference samples waiting, frames is
    // 2 and used is 320, leaving 180 and 10.
    const std::size_t frames = std::min(micPending_.size(), refPending_.size()) / kFrameLen;
    const std::size_t used = frames * kFrameLen;
    std::vector<float> cleaned;
    cleaned.reserve(used);
    const std::span<const float> mic(micPending_);
    const std::span<const float> ref(refPending_);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto micFrame = mic.subspan(i * kFrameLen, kFrameLen);
        // The far end of these 10 ms goes in before the near end that may hold its echo.
        const bool rendered = module_->process_render(ref.subspan(i * kFrameLen, kFrameLen),
                                                      std::span<float>(renderOut_));
        const bool captured = module_->process_capture(micFrame, std::span<float>(captureOut_));
        const std::span<const float> out =
            rendered && captured ? std::span<const float>(captureOut_) : micFrame;
        cleaned.insert(cleaned.end(), out.begin(), out.end());
    }
    // The spans above point into these vectors, so erasing waits until the loop is done. Taking
    // the same count from both keeps their heads paired.
    const auto usedOffset = static_cast<std::ptrdiff_t>(used);
    micPending_.erase(micPending_.begin(), micPending_.begin() + usedOffset);
    refPending_.erase(refPending_.begin(), refPending_.begin() + usedOffset);
    return cleaned;
}

} // namespace pelnor

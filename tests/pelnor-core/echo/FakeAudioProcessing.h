#pragma once

#include "echo/AudioProcessingModule.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

namespace pelnor::test {

// A module whose cleaned frame is the microphone frame minus the far-end frame given just
// before it, so that the output shows which reference samples each microphone sample was
// paired with. Refuses the render or capture calls whose index (from 0) is listed.
class FakeAudioProcessing final : public AudioProcessingModule {
public:
    FakeAudioProcessing(std::set<std::size_t> failRender, std::set<std::size_t> failCapture)
        : failRender_(std::move(failRender)), failCapture_(std::move(failCapture)) {}

    bool process_render(std::span<const float> frame, std::span<float> out) override {
        lastRender_.assign(frame.begin(), frame.end());
        std::copy(frame.begin(), frame.end(), out.begin());
        return !failRender_.contains(renders_++);
    }

    bool process_capture(std::span<const float> frame, std::span<float> out) override {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            out[i] = frame[i] - (i < lastRender_.size() ? lastRender_[i] : 0.0f);
        }
        return !failCapture_.contains(captures_++);
    }

private:
    std::set<std::size_t> failRender_;
    std::set<std::size_t> failCapture_;
    std::size_t renders_ = 0;
    std::size_t captures_ = 0;
    std::vector<float> lastRender_;
};

} // namespace pelnor::test

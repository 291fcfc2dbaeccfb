#pragma once

#include "SpeakerTestKit.h"
#include "speakers/diarizer/SpeakerDiarizer.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvela::diarizer_test {

// A live diarizer over a scripted backend, a manual queue and a test clock.
struct SpeakerRig {
    explicit SpeakerRig(
        std::shared_ptr<pelnor::Clock> clock, int slots = 4, int samplesPerFrame = 1280,
        double trailSeconds = 1.04, std::optional<SpeakerDiarizer::Model> model = std::nullopt,
        SpeakerDiarizer::BackendLoader loader = {},
        pelnor::speech::ModelPlacement placement = pelnor::speech::ModelPlacement::processor)
        : backend(
              std::make_shared<ScriptedBackend>(slots, samplesPerFrame, trailSeconds, placement)),
          queue(std::make_shared<ManualScheduler>()),
          diarizer(SpeakerDiarizer::create(
              backend, std::move(model),
              {.clock = std::move(clock),
               .queue = queue,
               .log = log.sink(),
               .loadBackend = loader ? std::move(loader) : [](const auto&, auto) {
                   return std::shared_ptr<SpeakerTimelineModel>();
               }})) {}

    // Pushes `samples` of silence and runs the model step they queue, whose backend answers
    // with `frames`.
    void feed(std::vector<float> frames, std::size_t samples = 8000) {
        backend->next.push_back(std::move(frames));
        diarizer->push(std::vector<float>(samples, 0.0F));
        queue->runAll();
    }

    CapturedLog log;
    std::shared_ptr<ScriptedBackend> backend;
    std::shared_ptr<ManualScheduler> queue;
    std::shared_ptr<SpeakerDiarizer> diarizer;
};

// `count` frames of `slots` values, each value(frame, slot).
inline std::vector<float> framesOf(int count, int slots,
                                   const std::function<float(int, int)>& value) {
    std::vector<float> out;
    for (int f = 0; f < count; ++f) {
        for (int s = 0; s < slots; ++s) {
            out.push_back(value(f, s));
        }
    }
    return out;
}

// Frames in which only the slot of each frame's label speaks (−1: nobody).
inline std::vector<float> labelled(const std::vector<int>& labels, int slots = 4) {
    return framesOf(static_cast<int>(labels.size()), slots, [&](int f, int s) {
        return labels[static_cast<std::size_t>(f)] == s ? 0.9F : 0.05F;
    });
}

} // namespace corvela::diarizer_test

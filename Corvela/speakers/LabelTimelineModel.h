#pragma once

#include <span>
#include <vector>

namespace corvela {

// A streaming diarizer model as the offline labelling of a saved recording runs it: it
// takes 16 kHz samples and returns the slot probabilities of the frames it finished since
// the previous push, `slotCount()` floats a frame, frame after frame. Owned and used by one
// labelling run on one thread.
class LabelTimelineModel {
public:
    virtual ~LabelTimelineModel() = default;

    virtual int slotCount() const = 0;
    // 16 kHz samples per output frame.
    virtual int samplesPerFrame() const = 0;
    // Throws the model's error (std::exception).
    [[nodiscard]] virtual std::vector<float> process(std::span<const float> samples) = 0;
};

} // namespace corvela

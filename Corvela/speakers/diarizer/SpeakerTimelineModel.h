#pragma once

#include "hub/models/ModelPlacement.h"

#include <span>
#include <vector>

namespace corvela {

// The streaming diarizer model behind the live speaker diarizer: 16 kHz samples in, speaker
// activity of finalized frames out. A backend is shared, mutable and not thread-safe: its
// owner calls process() and reset() from one thread at a time (SpeakerDiarizer holds its
// model lock around them).
class SpeakerTimelineModel {
public:
    virtual ~SpeakerTimelineModel() = default;

    // Speaker slots of every frame; fixed for the backend's life. (Not named slots(): Qt
    // defines that word as a macro.)
    virtual int slotCount() const = 0;
    // 16 kHz samples per output frame; above 0.
    virtual int samplesPerFrame() const = 0;
    // How far the finalized output trails the audio given to the model, in seconds.
    virtual double trailSeconds() const = 0;
    // Where the model runs; fixed for the backend's life.
    virtual pelnor::speech::ModelPlacement placement() const {
        return pelnor::speech::ModelPlacement::processor;
    }

    // Feeds the next samples of the stream and returns the frames this call finalized, frame
    // after frame, slotCount() probabilities (0 to 1) each; empty when none was finalized. A frame
    // is never returned twice. Throws the model's error.
    [[nodiscard]] virtual std::vector<float> process(std::span<const float> samples) = 0;
    // Forgets the stream: the next samples are frame 0 again. Never throws.
    virtual void reset() = 0;
};

} // namespace corvela

#pragma once

#include "diarization/Nemotron3Config.h"
#include "diarization/Nemotron3MelChunk.h"

#include <optional>
#include <vector>

namespace pelnor::speech {

// Cuts Nemotron 3 chunks, in the front end's layout, from log-mel frames of a whole recording.
// Never waits for right context: the last chunks carry what remains. A plain value.
class Nemotron3FeatureLoader {
public:
    Nemotron3FeatureLoader(const Nemotron3Config& config, std::vector<float> featSeq,
                           int featLength, int featSeqLength);

    std::optional<Nemotron3MelChunk> next();

private:
    int lcMel_;
    int rcMel_;
    int coreMel_;
    int melFeatures_;
    int capacityMel_;
    std::vector<float> featSeq_;
    int featLength_;
    int featSeqLength_;
    int startFeat_ = 0;
};

} // namespace pelnor::speech

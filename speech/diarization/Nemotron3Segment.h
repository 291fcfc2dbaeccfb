#pragma once

namespace pelnor::speech {

// One run of a Nemotron 3 speaker slot's activity, in seconds from the start of the audio.
struct Nemotron3Segment {
    int speakerIndex = 0;
    float startSeconds = 0;
    float endSeconds = 0;

    bool operator==(const Nemotron3Segment&) const = default;
};

} // namespace pelnor::speech

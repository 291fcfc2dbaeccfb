#pragma once

#include <optional>
#include <vector>

namespace pelnor::speech {

// The selection steps that both streaming diarizers' speaker-cache compressions share, over
// scores[speaker][frame] (−∞ marks a frame that may not be chosen).
namespace SpeakerCacheSelection {

// Adds `amount` to each speaker's best `count` eligible scores among its first `frames`;
// on equal scores the earlier frame ranks first.
void boostTop(std::vector<std::vector<float>>& scores, int frames, int count, float amount);

// Appends `silenceFrames` frames of +∞ per speaker, keeps the best min(cacheLen, pairs)
// (speaker, frame) pairs numbered speaker-major (higher score first, then lower number), and
// gives cacheLen slots in ascending number order: the frame of each kept pair, or none for an
// empty slot (a −∞ pair, a silence frame, or no pair at all).
std::vector<std::optional<int>> selectSlots(const std::vector<std::vector<float>>& scores,
                                            int frames, int silenceFrames, int cacheLen);

} // namespace SpeakerCacheSelection

} // namespace pelnor::speech

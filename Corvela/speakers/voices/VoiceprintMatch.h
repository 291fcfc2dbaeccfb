#pragma once

#include <QString>

namespace corvela {

// The answer of matching a voice against the voiceprint library: the best name, its
// similarity, and its lead over the runner-up (over −1 when there is none).
struct VoiceprintMatch {
    QString name;
    float similarity = 0;
    float margin = 0;
    bool operator==(const VoiceprintMatch&) const = default;
};

} // namespace corvela

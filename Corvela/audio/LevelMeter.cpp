/*
 * Lets loud level updates through unchanged and collapses a run of silent ones into a single
 * publication of zeros.
 */
#include "audio/LevelMeter.h"

#include <algorithm>

namespace corvela {

LevelMeter::LevelMeter(qsizetype bars, QObject* parent) : QObject(parent), levels_(bars, 0.0f) {}

void LevelMeter::update(const QList<float>& levels) {
    // An empty list has no such bar and counts as silent.
    if (std::ranges::any_of(levels, [](float level) { return level >= kSilent; })) {
        quiet_ = false;
        levels_ = levels;
        emit levelsChanged();
        return;
    }
    if (quiet_) {
        return;
    }
    quiet_ = true;
    levels_ = QList<float>(levels.size(), 0.0f);
    emit levelsChanged();
}

} // namespace corvela

#pragma once

#include "import/ImportPipeline.h"

#include <QMap>

#include <memory>
#include <mutex>

namespace corvela {

// The speaker side of one recognition stage: the diarizer that hears the same samples as the
// recognizer (none when speakers are off or no model loaded), the provisional speakers it
// reports, and the counters of the split report. The diarizer calls its callbacks on its own
// threads; they touch only the alias map, under `lock`. The counters belong to the event
// task on the main thread.
struct ImportPipeline::SpeakerState {
    std::shared_ptr<SpeakerDiarizer> diarizer;
    std::mutex lock;
    QMap<int, int> aliases;
    int utterances = 0;
    int splitUtterances = 0;
    int parts = 0;
    int shortParts = 0;

    // "[import] N utterance(s), N split by speaker into N part(s), N part(s) under 0.6 s left
    // out".
    [[nodiscard]] QString report() const;
};

} // namespace corvela

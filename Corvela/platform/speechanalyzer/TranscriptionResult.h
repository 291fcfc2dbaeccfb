#pragma once

#include "platform/speechanalyzer/TranscriptionRun.h"

#include <QString>

#include <vector>

namespace corvela {

// One result of a transcriber: its text as runs, and whether it is final. A volatile result
// is replaced by the next one; a final result is not revised again.
struct TranscriptionResult {
    std::vector<TranscriptionRun> runs;
    bool isFinal = false;

    // The runs' texts joined as they are.
    [[nodiscard]] QString text() const {
        QString joined;
        for (const TranscriptionRun& run : runs) {
            joined += run.text;
        }
        return joined;
    }

    bool operator==(const TranscriptionResult&) const = default;
};

} // namespace corvela

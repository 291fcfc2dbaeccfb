#pragma once

#include "import/ImportPipeline.h"

#include <QString>

namespace corvela {

// The rules of the import progress page that do not depend on a view: which steps are done,
// running or still ahead, and the time-left text. Pure functions, callable from any thread
// (timeLeftText reads the interface language).
struct ImportProgress {
    enum class StepState { pending = 0, active = 1, complete = 2 };

    // The state of the page's block for `step` while the pipeline is at `stage`. Only
    // transcribing, translating, notes, qa, saving and done are steps; any other `step` is
    // pending. A finished run marks every step complete, a cancelled or failed one none.
    [[nodiscard]] static StepState stepState(ImportPipeline::Stage::Kind step,
                                             ImportPipeline::Stage::Kind stage);

    // "12 s" below a minute (whole seconds, at least 1), else "3 min" rounded up.
    [[nodiscard]] static QString timeLeftText(double seconds);
};

} // namespace corvela

#include "import/ImportProgress.h"

#include "languages/L10n.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvela {

namespace {

using Kind = ImportPipeline::Stage::Kind;

constexpr std::array steps{Kind::transcribing, Kind::translating, Kind::notes,
                           Kind::qa,           Kind::saving,      Kind::done};

std::ptrdiff_t indexOf(Kind kind) {
    const auto* hit = std::find(steps.begin(), steps.end(), kind);
    return hit == steps.end() ? -1 : hit - steps.begin();
}

} // namespace

ImportProgress::StepState ImportProgress::stepState(Kind step, Kind stage) {
    const std::ptrdiff_t i = indexOf(step);
    if (i < 0) {
        return StepState::pending;
    }
    if (stage == Kind::done) {
        return StepState::complete;
    }
    const std::ptrdiff_t c = indexOf(stage);
    // cancelled and failed are not in the list either, so like idle and probing they leave
    // every step pending.
    if (c < 0) {
        return StepState::pending;
    }
    if (i < c) {
        return StepState::complete;
    }
    return i == c ? StepState::active : StepState::pending;
}

QString ImportProgress::timeLeftText(double seconds) {
    if (seconds < 60) {
        // A run about to end still says "1 s", never "0 s".
        const long long whole = std::max(1LL, static_cast<long long>(std::trunc(seconds)));
        return L10n::pair(QStringLiteral("%@ 秒"), QStringLiteral("%@ s"),
                          {QString::number(whole)});
    }
    const auto minutes = static_cast<long long>(std::ceil(seconds / 60));
    return L10n::pair(QStringLiteral("%@ 分钟"), QStringLiteral("%@ min"),
                      {QString::number(minutes)});
}

} // namespace corvela

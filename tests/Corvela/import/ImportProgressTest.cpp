/*
 * Checks what the progress display shows for a given stage and how it words the time left. Both
 * functions are static and are called directly on tables of cases, with no import running. The
 * time test switches the program's interface language for each case and leaves it on English.
 */
#include "import/ImportProgress.h"
#include "languages/L10n.h"

#include <gtest/gtest.h>

using namespace corvela;

namespace {

using Kind = ImportPipeline::Stage::Kind;
using State = ImportProgress::StepState;

constexpr State P = State::pending;
constexpr State A = State::active;
constexpr State C = State::complete;

} // namespace

TEST(ImportProgressTest, StepStatesFollowTheStage) {
    // The columns of the table below follow this order, and the loop indexes each row by it
    // without a bounds check, so a step added here needs a state in every row.
    const std::vector<Kind> steps{Kind::transcribing, Kind::translating, Kind::notes,
                                  Kind::qa,           Kind::saving,      Kind::done};
    struct Case {
        Kind stage;
        std::vector<State> states; // one per step, in page order
    };
    const std::vector<Case> cases{
        {Kind::idle, {P, P, P, P, P, P}},
        {Kind::probing, {P, P, P, P, P, P}},
        {Kind::transcribing, {A, P, P, P, P, P}},
        {Kind::translating, {C, A, P, P, P, P}},
        {Kind::notes, {C, C, A, P, P, P}},
        {Kind::qa, {C, C, C, A, P, P}},
        {Kind::saving, {C, C, C, C, A, P}},
        // done: every step complete, done itself included
        {Kind::done, {C, C, C, C, C, C}},
        // a run that stopped shows nothing as done, whatever it got through
        {Kind::cancelled, {P, P, P, P, P, P}},
        {Kind::failed, {P, P, P, P, P, P}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(ImportProgress::stepState(steps[i], c.stage), c.states[i])
                << "stage " << static_cast<int>(c.stage) << " step " << i;
        }
    }
    // Stages that are not steps never count as one, even once the run is done.
    for (Kind notStep : {Kind::idle, Kind::probing, Kind::cancelled, Kind::failed}) {
        // With the run done every real step is complete, so this is where a stage wrongly taken
        // for a step would show.
        EXPECT_EQ(ImportProgress::stepState(notStep, Kind::done), P);
        EXPECT_EQ(ImportProgress::stepState(notStep, Kind::saving), P);
    }
}

TEST(ImportProgressTest, TimeLeftInSecondsThenMinutesRoundedUp) {
    struct Case {
        double seconds;
        const char* en;
        const char* zh;
    };
    const std::vector<Case> cases{
        {0, "1 s", "1 秒"},      {0.4, "1 s", "1 秒"},     {1.9, "1 s", "1 秒"},
        {2, "2 s", "2 秒"},      {59.9, "59 s", "59 秒"},  {60, "1 min", "1 分钟"},
        {61, "2 min", "2 分钟"}, {120, "2 min", "2 分钟"}, {3600.5, "61 min", "61 分钟"},
    };
    for (const Case& c : cases) {
        L10n::setLang(QStringLiteral("en"));
        EXPECT_EQ(ImportProgress::timeLeftText(c.seconds), QString::fromUtf8(c.en)) << c.seconds;
        L10n::setLang(QStringLiteral("zh"));
        EXPECT_EQ(ImportProgress::timeLeftText(c.seconds), QString::fromUtf8(c.zh)) << c.seconds;
    }
    L10n::setLang(QStringLiteral("en"));
}

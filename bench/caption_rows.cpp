// The main-thread cost of one caption line update as a view's caption list sees it, at the end
// of a 3-hour meeting (3,000 lines, one every 4 s, the newest 200 shown): the captions'
// keyed diff of the shown lines and the list model's row signals, for a partial line that
// changes, a final line that enters (the oldest shown line leaving) and a translation that
// lands on a shown line. The controller is built whole in a temporary home, as in its tests.
// The goal is under 0.1 ms per update.
#include "captions/screens/CaptionRows.h"
#include "session/Engine.h"

#include "TempHome.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 3000;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_caption_rows";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

QString line(int i) {
    return QStringLiteral("about item %1 the review of the onboarding plan is due before friday")
        .arg(i);
}

struct Meeting {
    Meeting() {
        app();
        for (int i = 0; i < kLines; ++i) {
            engine.captions().editCaptions(
                [&](corvela::CaptionModel& model) { model.commit(line(i)); });
        }
        rows.follow(engine.captions());
    }
    corvela::test::TempHome home;
    corvela::Engine engine{home.services()};
    corvela::CaptionRows rows;
};

void BM_PartialLineChanges(benchmark::State& state) {
    Meeting meeting;
    int i = 0;
    for (auto _ : state) {
        meeting.engine.captions().editCaptions(
            [&](corvela::CaptionModel& model) { model.showPartial(line(i++)); });
    }
    state.counters["rows"] = meeting.rows.count();
}
BENCHMARK(BM_PartialLineChanges)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_FinalLineEnters(benchmark::State& state) {
    Meeting meeting;
    int i = kLines;
    for (auto _ : state) {
        meeting.engine.captions().editCaptions(
            [&](corvela::CaptionModel& model) { model.commit(line(i++)); });
    }
    state.counters["rows"] = meeting.rows.count();
}
BENCHMARK(BM_FinalLineEnters)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_TranslationLands(benchmark::State& state) {
    Meeting meeting;
    int id = kLines - 150;
    int round = 0;
    for (auto _ : state) {
        meeting.engine.captions().editCaptions([&](corvela::CaptionModel& model) {
            model.setTranslation(id, QStringLiteral("translated %1").arg(round++));
        });
        if (++id > kLines) {
            id = kLines - 150;
        }
    }
    state.counters["rows"] = meeting.rows.count();
}
BENCHMARK(BM_TranslationLands)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

// The notes engine's own cost over a 3-hour meeting (5,000 lines, one every 2.16 s, a tick
// every 10 s) with a model that answers at once: per added line, per tick, the live notes
// document at the end, and the notes of the whole transcript by parts for the small model. The
// questions engine has its own (questions_engine.cpp). Ticks and summaries run on the
// runtime's workers while this thread waits, so every time and rate here is of the wall
// clock: lines, ticks or transcript bytes per second of waiting for them.
#include "notes/ChatModel.h"
#include "notes/NotesEngine.h"

#include "FakeClock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <format>

namespace {

using namespace std::chrono_literals;

constexpr int kLines = 5000;
constexpr auto kLineEvery = 2160ms;
constexpr auto kTickEvery = 10s;

// Answers every request at once with the same text.
class InstantModel final : public pelnor::ChatModel {
public:
    explicit InstantModel(std::string reply) : reply_(std::move(reply)) {}

    bool available() const override { return true; }
    pelnor::Future<std::string> chat(std::string, std::string, double) override {
        return pelnor::Future<std::string>::ready_with(reply_);
    }

private:
    std::string reply_;
};

std::string line(int i) {
    return std::format("Ben: about item {}, the review of the onboarding plan is due before "
                       "Friday and Cleo takes it",
                       i);
}

std::shared_ptr<pelnor::test::FakeClock> meeting_clock() {
    // 2026-03-02 10:00:00 UTC.
    return std::make_shared<pelnor::test::FakeClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(1'772'445'600)));
}

// Replays the meeting into `engine`; gives the number of ticks.
int replay(pelnor::NotesEngine& engine, pelnor::test::FakeClock& clock, bool ticks) {
    int tickCount = 0;
    auto sinceTick = std::chrono::nanoseconds(0);
    for (int i = 0; i < kLines; ++i) {
        engine.add_line(line(i));
        clock.advance(kLineEvery);
        sinceTick += kLineEvery;
        if (ticks && sinceTick >= kTickEvery) {
            sinceTick = {};
            benchmark::DoNotOptimize(engine.tick().get());
            ++tickCount;
        }
    }
    return tickCount;
}

std::shared_ptr<pelnor::NotesEngine> notes_engine(std::shared_ptr<pelnor::test::FakeClock> clock) {
    auto engine = pelnor::NotesEngine::create("en", std::move(clock));
    engine->set_llm(
        std::make_shared<InstantModel>("- The onboarding plan is due Friday (10:00:00)"));
    return engine;
}

void BM_NotesAddLine(benchmark::State& state) {
    for (auto _ : state) {
        auto clock = meeting_clock();
        auto engine = notes_engine(clock);
        replay(*engine, *clock, false);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_NotesAddLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lines and ticks of the whole meeting; items are ticks.
void BM_NotesMeetingTicks(benchmark::State& state) {
    int ticks = 0;
    for (auto _ : state) {
        auto clock = meeting_clock();
        auto engine = notes_engine(clock);
        ticks = replay(*engine, *clock, true);
    }
    state.SetItemsProcessed(state.iterations() * ticks);
    state.counters["ticks"] = ticks;
}
BENCHMARK(BM_NotesMeetingTicks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The live document after three hours of minutes.
void BM_NotesMarkdownAfterThreeHours(benchmark::State& state) {
    auto clock = meeting_clock();
    auto engine = notes_engine(clock);
    replay(*engine, *clock, true);
    state.counters["segments"] = engine->stats().segments;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine->markdown());
    }
}
BENCHMARK(BM_NotesMarkdownAfterThreeHours)->Unit(benchmark::kMicrosecond)->UseRealTime();

// summarize() of the meeting's timed transcript without the HTTP provider: about 110 parts,
// their minutes and the key points.
void BM_SummarizeThreeHoursByParts(benchmark::State& state) {
    std::string transcript;
    for (int i = 0; i < kLines; ++i) {
        const int secs = 36'000 + i * 2;
        transcript += std::format("[{:02}:{:02}:{:02}] {}\n", secs / 3600, secs / 60 % 60,
                                  secs % 60, line(i));
    }
    auto engine = pelnor::NotesEngine::create("en", meeting_clock());
    engine->set_llm(std::make_shared<InstantModel>("- The onboarding plan is due Friday"));
    for (auto _ : state) {
        const auto notes = engine->summarize(transcript).get();
        if (!notes) {
            state.SkipWithError(notes.error().display());
            break;
        }
        benchmark::DoNotOptimize(notes->size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(transcript.size()));
}
BENCHMARK(BM_SummarizeThreeHoursByParts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The questions engine's own cost through a 3-hour meeting (5,000 lines, one every 2 s) with
// a model that answers at once: per added line, and per tick (the 10 s check with the cheap
// classifier, and the extraction and answer of a question every 50 lines).
#include "FakeClock.h"

#include "questions/QuestionsEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <format>
#include <string>

namespace {

using namespace pelnor;
using namespace std::chrono_literals;

constexpr int kMeetingLines = 5000;

// The classifier says no, the extraction finds one question, answers come at once.
class InstantModel final : public ChatModel {
public:
    bool available() const override { return true; }
    Future<std::string> chat(std::string system, std::string user, double) override {
        if (user.starts_with("Question: ")) {
            return Future<std::string>::ready_with(std::string("Ann owns it [1]."));
        }
        if (system.find("Q: ") != std::string::npos) {
            return Future<std::string>::ready_with(std::format("Q: {}", user.substr(0, 60)));
        }
        return Future<std::string>::ready_with(std::string("NO"));
    }
};

class InstantPassages final : public PassageSource {
public:
    bool is_empty() const override { return false; }
    Future<std::vector<Passage>> search_hybrid_any(std::vector<std::string>,
                                                   std::uint32_t) override {
        return Future<std::vector<Passage>>::ready_with(std::vector<Passage>{
            {.file = "plan.md", .project = "P", .heading = "Budget", .text = "Ann owns it."}});
    }
    std::shared_ptr<agent::Library> agent_library() override { return nullptr; }
};

std::string line(int i) {
    return i % 50 == 49 ? std::format("Who owns budget item {}?", i)
                        : std::format("Line {} of the meeting, about the plan for May.", i);
}

std::shared_ptr<QuestionsEngine> engine_on(const std::shared_ptr<test::FakeClock>& clock) {
    auto engine = QuestionsEngine::create(clock);
    engine->set_llm(std::make_shared<InstantModel>());
    engine->set_kb(std::make_shared<InstantPassages>());
    return engine;
}

void BM_AddLine(benchmark::State& state) {
    const auto clock = std::make_shared<test::FakeClock>();
    auto engine = engine_on(clock);
    int i = 0;
    for (auto _ : state) {
        if (i == kMeetingLines) {
            state.PauseTiming();
            engine = engine_on(clock);
            i = 0;
            state.ResumeTiming();
        }
        engine->add_line(line(i++));
        clock->advance(2s);
    }
}
BENCHMARK(BM_AddLine);

// One tick every 10 s of the meeting, after its five lines.
void BM_Tick(benchmark::State& state) {
    const auto clock = std::make_shared<test::FakeClock>();
    auto engine = engine_on(clock);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (i >= kMeetingLines) {
            engine = engine_on(clock);
            i = 0;
        }
        for (int n = 0; n < 5; ++n) {
            engine->add_line(line(i++));
            clock->advance(2s);
        }
        state.ResumeTiming();
        auto changed = engine->tick().get();
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

} // namespace

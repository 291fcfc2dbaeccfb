// The language-model client's own cost per request against a loopback server that answers at
// once: building the body, the HTTP exchange through libcurl, reading the reply, and the
// runtime hops. Plain and streamed, 1,000 requests each.
#include "FakeHttpServer.h"
#include "llm/LlmClient.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

using pelnor::LlmClient;
using pelnor::LlmConfig;
using pelnor::test::FakeHttpServer;

// The base ends in /v1 because both benchmarks script their answer under /v1/chat/completions;
// change one and the other must follow.
LlmConfig config(const FakeHttpServer& server) {
    return LlmConfig{.baseUrl = server.url() + "/v1",
                     .apiKey = "sk-bench",
                     .model = "bench-model",
                     .timeoutSecs = 30,
                     .enabled = true};
}

class CountingSink final : public pelnor::TextSink {
public:
    void on_status(const std::string&) override {}
    void on_text(const std::string&) override { ++pieces; }
    // Atomic, so the count holds whichever thread on_text runs on. It is never reset, so it adds
    // up over the whole run.
    std::atomic<long> pieces{0};
};

void BM_PlainChat(benchmark::State& state) {
    FakeHttpServer server;
    server.script("POST", "/v1/chat/completions",
                  {{.body = R"({"choices":[{"message":{"content":"a short answer"},)"
                            R"("finish_reason":"stop"}]})"}});
    // Made before the loop, so its setup is not timed.
    auto client = LlmClient::create(config(server));
    for (auto _ : state) {
        // get() blocks until the answer is there, so requests run one after another and each
        // iteration times a full round trip.
        auto answer = client->chat_primary("You take notes.", "What was decided?", 0).get();
        if (!answer) {
            state.SkipWithError(answer.error().display());
            return;
        }
        benchmark::DoNotOptimize(answer);
    }
}
// Real time, since CPU time would leave out the waiting in get().
BENCHMARK(BM_PlainChat)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_StreamedChat(benchmark::State& state) {
    FakeHttpServer server;
    std::vector<std::string> chunks;
    for (int i = 0; i < 20; ++i) {
        // The raw literal would keep \n as two characters, so the blank line that ends each event
        // comes from an ordinary literal joined to it.
        chunks.push_back(R"(data: {"choices":[{"delta":{"content":"word "}}]})"
                         "\n\n");
    }
    chunks.push_back("data: [DONE]\n\n");
    server.script("POST", "/v1/chat/completions",
                  {{.contentType = "text/event-stream", .chunks = chunks}});
    auto client = LlmClient::create(config(server));
    auto sink = std::make_shared<CountingSink>();
    for (auto _ : state) {
        auto answer = client->chat_streamed("You take notes.", "What was decided?", 0, sink).get();
        if (!answer) {
            state.SkipWithError(answer.error().display());
            return;
        }
        benchmark::DoNotOptimize(answer);
    }
    // If each delta reaches the sink on its own, 20,000 pieces over 1,000 iterations give 20; a
    // lower figure means deltas were merged.
    state.counters["pieces/request"] =
        static_cast<double>(sink->pieces.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StreamedChat)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

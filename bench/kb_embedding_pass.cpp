// The knowledge base's own cost of an embedding pass, with an embedder that answers at once
// (a 384-dimension unit vector copied per passage), at 10k, 100k and 1M chunks: the pass's
// time per chunk, which stays flat when the pass is linear in the chunks, and its memory
// peak over the resident memory after it (goal: at most 1.2). Beside it, the anchor: the
// time per chunk of the build's tiny generated embedding model (PELNOR_EMBED_MODEL names
// another file). Each size runs in a fresh process of this program, so that nothing else
// of the run is counted.
//
//   bench_kb_embedding_pass [benchmark flags]
#include "embed/LocalEmbedder.h"
#include "kb/KnowledgeBase.h"
#include "kb/LocalEmbedding.h"

#include "TestModels.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kDims = 384;
constexpr std::size_t kChunksPerDocument = 50;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
uint64_t status_kib(std::string_view field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return 0;
}

class InstantEmbedder : public pelnor::LocalEmbedding {
public:
    InstantEmbedder() : vector_(kDims) {
        std::mt19937 rng(7);
        std::normal_distribution<float> normal;
        float sum = 0;
        for (float& v : vector_) {
            v = normal(rng);
            sum += v * v;
        }
        for (float& v : vector_) {
            v /= std::sqrt(sum);
        }
    }
    std::string id() const override { return "instant"; }
    pelnor::Future<std::vector<std::vector<float>>> embed(std::vector<std::string> texts,
                                                          pelnor::EmbedKind) override {
        return pelnor::Future<std::vector<std::vector<float>>>::ready_with(
            std::vector<std::vector<float>>(texts.size(), vector_));
    }

private:
    std::vector<float> vector_;
};

std::string sentence(std::mt19937_64& rng) {
    static const char* words[] = {"harbour", "budget", "review", "plan",  "team",   "launch",
                                  "design",  "notes",  "client", "cost",  "sprint", "model",
                                  "search",  "record", "voice",  "draft", "ship",   "week"};
    std::string text;
    for (int i = 0; i < 24; ++i) {
        text += words[rng() % std::size(words)];
        text += std::to_string(rng() % 500);
        text += ' ';
    }
    return text;
}

// The child's side: a knowledge base of `chunks` chunks built from nothing, then one pass;
// prints the pass's seconds, the resident memory before and after it and its peak (KiB).
int report_pass(std::size_t chunks) {
    const fs::path dir = fs::temp_directory_path() / std::format("pelnor-embed-pass-{}", getpid());
    fs::remove_all(dir);
    std::mt19937_64 rng(42);
    for (std::size_t d = 0; d * kChunksPerDocument < chunks; ++d) {
        std::string doc;
        for (std::size_t s = 0; s < kChunksPerDocument; ++s) {
            doc += std::format("## Section {} of {}\n{}\n\n", s, d, sentence(rng));
        }
        fs::path file = dir / "docs" / std::format("p{}", d % 4) / std::format("doc{:06}.md", d);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << doc;
    }
    auto kb = pelnor::KnowledgeBase::create((dir / "docs").string(), (dir / "index").string());
    kb->set_embedder(std::make_shared<InstantEmbedder>());
    const std::size_t pending = kb->vectors_pending();
    // The peak from here on only.
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = status_kib("VmRSS");
    const auto start = Clock::now();
    auto embedded = kb->embed_pending().get();
    const double passSeconds = seconds(Clock::now() - start);
    const uint64_t peak = status_kib("VmHWM");
    const uint64_t after = status_kib("VmRSS");
    std::printf("%zu %zu %.6f %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", pending,
                embedded ? static_cast<std::size_t>(*embedded) : 0, passSeconds, before, after,
                peak);
    kb.reset();
    fs::remove_all(dir);
    return 0;
}

void BM_EmbeddingPassInstant(benchmark::State& state) {
    const auto chunks = static_cast<std::size_t>(state.range(0));
    const std::string command = std::format("'/proc/{}/exe' --pass-of={}", getpid(), chunks);
    for (auto _ : state) {
        std::FILE* child = ::popen(command.c_str(), "r");
        std::size_t pending = 0;
        std::size_t embedded = 0;
        double passSeconds = 0;
        unsigned long long before = 0;
        unsigned long long after = 0;
        unsigned long long peak = 0;
        const bool read =
            child && std::fscanf(child, "%zu %zu %lf %llu %llu %llu", &pending, &embedded,
                                 &passSeconds, &before, &after, &peak) == 6;
        if (child) {
            ::pclose(child);
        }
        if (!read || embedded != pending || pending < chunks) {
            state.SkipWithError("the pass did not embed every chunk");
            return;
        }
        state.SetIterationTime(passSeconds);
        state.counters["chunks"] = static_cast<double>(pending);
        state.counters["us_per_chunk"] = passSeconds * 1e6 / static_cast<double>(pending);
        state.counters["resident_MB"] = static_cast<double>(after) * 1024 / 1e6;
        state.counters["peak_over_resident"] =
            static_cast<double>(peak) / static_cast<double>(std::max(after, 1ull));
    }
}
BENCHMARK(BM_EmbeddingPassInstant)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The anchor: what a local model takes per passage, in the pass's batches of 32.
void BM_LocalModelPerChunk(benchmark::State& state) {
    const char* path = std::getenv("PELNOR_EMBED_MODEL");
    auto model = pelnor::LocalEmbedder::load(
        path ? std::string(path) : pelnor::test::test_model("embed-bert.gguf").string(), "bench",
        false, 4);
    if (!model) {
        state.SkipWithError(model.error().display().c_str());
        return;
    }
    std::mt19937_64 rng(3);
    std::vector<std::string> batch;
    for (int i = 0; i < 32; ++i) {
        batch.push_back("## Section\n" + sentence(rng));
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto vectors = (*model)->embed_now(batch, pelnor::EmbedKind::Passage);
        total += seconds(Clock::now() - start);
        benchmark::DoNotOptimize(vectors);
    }
    state.counters["us_per_chunk"] =
        total * 1e6 / (static_cast<double>(state.iterations()) * static_cast<double>(batch.size()));
}
BENCHMARK(BM_LocalModelPerChunk)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (arg.starts_with("--pass-of=")) {
            return report_pass(std::strtoul(argv[i] + 10, nullptr, 10));
        }
        rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

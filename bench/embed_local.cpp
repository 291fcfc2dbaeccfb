#include "embed/LocalEmbedder.h"

#include "TestModels.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

// Embeddings a second on a GGUF embedding model: by default the tiny generated test model of
// the build (wherever the program is started from); PELNOR_EMBED_MODEL names another file.
static void BM_EmbedPassages(benchmark::State& state) {
    const char* path = std::getenv("PELNOR_EMBED_MODEL");
    auto embedder = pelnor::LocalEmbedder::load(
        path ? std::string(path) : pelnor::test::test_model("embed-bert.gguf").string(), "bench",
        false, 4);
    if (!embedder) {
        state.SkipWithError(embedder.error().display().c_str());
        return;
    }
    std::vector<std::string> texts(static_cast<std::size_t>(state.range(0)),
                                   "the project team will review the budget next week");
    for (auto _ : state) {
        auto vectors = (*embedder)->embed_now(texts, pelnor::EmbedKind::Passage);
        benchmark::DoNotOptimize(vectors);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EmbedPassages)->Arg(1)->Arg(4)->Arg(16);

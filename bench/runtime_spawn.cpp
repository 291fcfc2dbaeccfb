#include "runtime/Runtime.h"

#include <benchmark/benchmark.h>

// Round trip of one task through the shared runtime: the floor under every core operation.
static void BM_SpawnAndWait(benchmark::State& state) {
    for (auto _ : state) {
        auto result = pelnor::spawn([] { return 1; }).get();
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SpawnAndWait);

static void BM_SpawnBlockingAndWait(benchmark::State& state) {
    for (auto _ : state) {
        auto result = pelnor::spawn_blocking([] { return 1; }).get();
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SpawnBlockingAndWait);

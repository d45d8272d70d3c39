#include <benchmark/benchmark.h>

#include "map/make_map.h"

namespace {

using namespace orvalis;

// The whole headless run: generation and both pictures into memory, ticks dropped.
void BM_MakeMap(benchmark::State& state) {
    IslandMap map;
    RandomSource random(1);
    NoProgress progress;
    Surface picture1;
    Surface picture2;
    for (auto _ : state) {
        MakeMap(map, random, progress, picture1, picture2);
        benchmark::DoNotOptimize(picture1.pixels().data());
    }
}
BENCHMARK(BM_MakeMap)->Unit(benchmark::kMicrosecond);

}  // namespace

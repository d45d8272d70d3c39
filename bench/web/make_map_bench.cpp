// The whole make-map run in WebAssembly under node, measured as BM_MakeMap_Baseline
// measures the native SSE2 build (bench/make_map_bench.cpp): the same maps, the seed
// back to 1 after every 64 runs, ticks dropped, both pictures drawn into memory.
// Google Benchmark has no WebAssembly build here, so this times rounds of 64 maps on
// the steady clock and prints the fastest and the median round, per map.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "map/make_map.h"

namespace {

using namespace orvalis;

constexpr std::uint32_t Seed = 1;
constexpr int MapsPerCycle = 64;

}  // namespace

// Takes the number of rounds, 20 unless given.
int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    IslandMap map;
    RandomSource random(Seed);
    NoProgress progress;
    Surface picture1;
    Surface picture2;
    std::uint32_t sum = 0;
    const auto cycle = [&] {
        random.seed(Seed);
        for (int run = 0; run < MapsPerCycle; ++run) {
            MakeMap(map, random, progress, picture1, picture2);
            sum += picture1.pixels()[run] ^ picture2.pixels()[run];
        }
    };
    cycle();  // warm-up: the first maps grow the heap and settle the engine's tiers
    std::vector<double> perMap;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        cycle();
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        perMap.push_back(spent.count() / MapsPerCycle);
    }
    std::sort(perMap.begin(), perMap.end());
    std::printf("BM_MakeMap_Wasm  fastest %.0f us  median %.0f us  per map  (%d rounds of %d maps, "
                "check %08x)\n",
                perMap.front(), perMap[perMap.size() / 2], rounds, MapsPerCycle, sum);
    return 0;
}

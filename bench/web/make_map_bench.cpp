// The whole make-map run in WebAssembly under node, measured as BM_MakeMap_Baseline
// measures the native SSE2 build (bench/make_map_bench.cpp): the same maps, the seed
// back to 1 after every 64 runs, ticks dropped, both pictures drawn into memory.
// Google Benchmark has no WebAssembly build here, so this times rounds of 64 maps on
// the steady clock and prints the fastest and the median round, per map, and then
// each phase's share of a run, as BM_MakeMapByPhase does.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "make_map/make_map.h"
#include "map/phases.h"
#include "render/render.h"

namespace {

using namespace orvalis;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t Seed = 1;
constexpr int MapsPerCycle = 64;

double microseconds(Clock::duration spent) {
    return std::chrono::duration<double, std::micro>(spent).count();
}

struct Run {
    IslandMap map;
    RandomSource random{Seed};
    NoProgress progress;
    Surface picture1;
    Surface picture2;
};

// Rounds of 64 whole runs: the fastest and the median round, per map.
void wholeRuns(Run& run, int rounds) {
    std::uint32_t check = 0;
    const auto cycle = [&] {
        run.random.seed(Seed);
        for (int k = 0; k < MapsPerCycle; ++k) {
            MakeMap(run.map, run.random, run.progress, run.picture1, run.picture2);
            check += run.picture1.pixels()[k] ^ run.picture2.pixels()[k];
        }
    };
    cycle();  // the first maps grow the heap and let the engine compile its fast tier
    std::vector<double> perMap;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        cycle();
        perMap.push_back(microseconds(Clock::now() - start) / MapsPerCycle);
    }
    std::sort(perMap.begin(), perMap.end());
    std::printf(
        "BM_MakeMap_Wasm     fastest %6.0f us  median %6.0f us a map (%d rounds of %d "
        "maps, check %08x)\n",
        perMap.front(), perMap[perMap.size() / 2], rounds, MapsPerCycle, check);
}

// The same runs phase by phase: each phase's mean time a map.
void phases(Run& run, int rounds) {
    const char* const names[] = {"ShapeIsland", "ScatterBumps", "TraceRivers", "SmoothAndCarve",
                                 "FindPeaks",   "DrawMonoMap",  "DrawColorMap"};
    constexpr int Phases = 7;
    double spent[Phases] = {};
    for (int round = 0; round < rounds; ++round) {
        run.random.seed(Seed);
        for (int k = 0; k < MapsPerCycle; ++k) {
            auto at = Clock::now();
            const auto lap = [&](int phase) {
                const auto now = Clock::now();
                spent[phase] += microseconds(now - at);
                at = now;
            };
            run.map.RiverMap.fill(false);
            ShapeIsland(run.map);
            lap(0);
            ScatterBumps(run.map, run.random, run.progress);
            lap(1);
            TraceRivers(run.map, run.random, run.progress);
            lap(2);
            SmoothAndCarve(run.map, run.progress);
            lap(3);
            FindPeaks(run.map, run.progress);
            lap(4);
            DrawMonoMap(run.map, run.picture2, run.progress);
            lap(5);
            DrawColorMap(run.map, run.picture1, run.progress);
            lap(6);
        }
    }
    for (int phase = 0; phase < Phases; ++phase) {
        std::printf("  %-16s %6.0f us a map\n", names[phase],
                    spent[phase] / (rounds * MapsPerCycle));
    }
}

}  // namespace

// Takes the number of rounds, 20 unless given.
int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    Run run;
    wholeRuns(run, rounds);
    phases(run, rounds);
    return 0;
}

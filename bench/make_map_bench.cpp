// The make-map run and each of its phases, the fast code beside the plain reference
// model, so that one run of this program shows the ratio. Every benchmark runs on
// one thread; ticks go to a sink that drops them.
#include <benchmark/benchmark.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "island/make_map.h"
#include "map/phases.h"
#include "reference/plain_random_source.h"
#include "reference/reference.h"
#include "render/render.h"
#include "simd/dispatch.h"

namespace {

using namespace orvalis;

// The functions of one implementation, so each benchmark is written once for both.
struct Implementation {
    decltype(&MakeMap) makeMap;
    decltype(&ShapeIsland) shapeIsland;
    decltype(&ScatterBumps) scatterBumps;
    decltype(&TraceRivers) traceRivers;
    decltype(&SmoothAndCarve) smoothAndCarve;
    decltype(&FindPeaks) findPeaks;
    decltype(&DrawMonoMap) drawMonoMap;
    decltype(&DrawColorMap) drawColorMap;
};

constexpr Implementation Fast{MakeMap,        ShapeIsland, ScatterBumps, TraceRivers,
                              SmoothAndCarve, FindPeaks,   DrawMonoMap,  DrawColorMap};
constexpr Implementation Reference{reference::MakeMap,        reference::ShapeIsland,
                                   reference::ScatterBumps,   reference::TraceRivers,
                                   reference::SmoothAndCarve, reference::FindPeaks,
                                   reference::DrawMonoMap,    reference::DrawColorMap};

// Both implementations work through the same maps: the seed goes back to 1 after
// every 64 runs, so a long benchmark averages over the same 64 islands.
constexpr std::uint32_t Seed = 1;
constexpr int MapsPerCycle = 64;

// The map as it stands just before the given phase of a run of seed 1, with the
// random source where that phase finds it.
enum class Before { Bumps, Rivers, Smoothing, Peaks, Pictures };

// The source is RandomSource for the fast code and PlainRandomSource for the model.
template <typename Source = RandomSource>
struct Stage {
    IslandMap map;
    Source random{Seed};
};

template <typename Source = RandomSource>
Stage<Source> stageBefore(Before phase) {
    Stage<Source> stage;
    NoProgress progress;
    IslandMap& map = stage.map;
    map.RiverMap.fill(false);
    reference::ShapeIsland(map);
    if (phase == Before::Bumps)
        return stage;
    reference::ScatterBumps(map, stage.random, progress);
    if (phase == Before::Rivers)
        return stage;
    reference::TraceRivers(map, stage.random, progress);
    if (phase == Before::Smoothing)
        return stage;
    reference::SmoothAndCarve(map, progress);
    if (phase == Before::Peaks)
        return stage;
    reference::FindPeaks(map, progress);
    return stage;
}

// The whole headless run: generation and both pictures into memory.
template <typename Source>
void makeMap(benchmark::State& state, const Implementation& impl) {
    IslandMap map;
    Source random(Seed);
    NoProgress progress;
    Surface picture1;
    Surface picture2;
    int run = 0;
    for (auto _ : state) {
        impl.makeMap(map, random, progress, picture1, picture2);
        benchmark::DoNotOptimize(picture1.pixels().data());
        benchmark::ClobberMemory();
        if (++run % MapsPerCycle == 0) {
            random.seed(Seed);
        }
    }
}

void shapeIsland(benchmark::State& state, const Implementation& impl) {
    IslandMap map;
    for (auto _ : state) {
        impl.shapeIsland(map);
        benchmark::ClobberMemory();
    }
}

// The cost of the bumps does not depend on the heights, so they pile up run after run.
template <typename Source>
void scatterBumps(benchmark::State& state, const Implementation& impl) {
    Stage<Source> stage = stageBefore<Source>(Before::Bumps);
    NoProgress progress;
    for (auto _ : state) {
        impl.scatterBumps(stage.map, stage.random, progress);
        benchmark::ClobberMemory();
    }
}

// Tracing never reads the river flags, so the same walks repeat from the same draws.
template <typename Source>
void traceRivers(benchmark::State& state, const Implementation& impl) {
    Stage<Source> stage = stageBefore<Source>(Before::Rivers);
    NoProgress progress;
    for (auto _ : state) {
        Source random = stage.random;
        impl.traceRivers(stage.map, random, progress);
        benchmark::ClobberMemory();
    }
}

// Smoothing works in place, so the heights it began with are put back, untimed.
void smoothAndCarve(benchmark::State& state, const Implementation& impl) {
    const Stage stage = stageBefore(Before::Smoothing);
    IslandMap map = stage.map;
    NoProgress progress;
    for (auto _ : state) {
        impl.smoothAndCarve(map, progress);
        benchmark::ClobberMemory();
        state.PauseTiming();
        map.HeightMap = stage.map.HeightMap;
        state.ResumeTiming();
    }
}

void findPeaks(benchmark::State& state, const Implementation& impl) {
    Stage stage = stageBefore(Before::Peaks);
    NoProgress progress;
    for (auto _ : state) {
        impl.findPeaks(stage.map, progress);
        benchmark::ClobberMemory();
    }
}

void drawMonoMap(benchmark::State& state, const Implementation& impl) {
    const Stage stage = stageBefore(Before::Pictures);
    NoProgress progress;
    Surface picture2;
    for (auto _ : state) {
        impl.drawMonoMap(stage.map, picture2, progress);
        benchmark::DoNotOptimize(picture2.pixels().data());
        benchmark::ClobberMemory();
    }
}

void drawColorMap(benchmark::State& state, const Implementation& impl) {
    const Stage stage = stageBefore(Before::Pictures);
    NoProgress progress;
    Surface picture1;
    for (auto _ : state) {
        impl.drawColorMap(stage.map, picture1, progress);
        benchmark::DoNotOptimize(picture1.pixels().data());
        benchmark::ClobberMemory();
    }
}

// The random source alone: ten thousand draws one by one through the virtual call,
// as the reference model's rivers make them.
void BM_RandomSourceDraws(benchmark::State& state) {
    RandomSource random(Seed);
    // Hidden from the optimiser, so that each draw stays a virtual call.
    RandomSource* source = &random;
    benchmark::DoNotOptimize(source);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            benchmark::DoNotOptimize(source->next());
        }
    }
}
BENCHMARK(BM_RandomSourceDraws)->Unit(benchmark::kMicrosecond);

// The whole run of BM_MakeMap again, each phase's share as a counter in µs a map. A
// phase timed by itself repeats one map with its code and data at hand and its
// branches learnt; here each phase pays for the caches and the branch history the
// others leave, as in a real run.
void makeMapByPhase(benchmark::State& state) {
    IslandMap map;
    RandomSource random(Seed);
    NoProgress progress;
    Surface colorPicture;
    Surface monoPicture;
    using Clock = std::chrono::steady_clock;
    constexpr std::array<const char*, 7> Phases{"ShapeIsland",    "ScatterBumps", "TraceRivers",
                                                "SmoothAndCarve", "FindPeaks",    "DrawMonoMap",
                                                "DrawColorMap"};
    std::array<Clock::duration, Phases.size()> spent{};
    int run = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const auto lap = [&](std::size_t phase) {
            const Clock::time_point now = Clock::now();
            spent[phase] += now - start;
            start = now;
        };
        // As MakeTerrain and FinishMap, which clear the river flags first.
        map.RiverMap.fill(false);
        ShapeIsland(map);
        lap(0);
        ScatterBumps(map, random, progress);
        lap(1);
        TraceRivers(map, random, progress);
        lap(2);
        SmoothAndCarve(map, progress);
        lap(3);
        FindPeaks(map, progress);
        lap(4);
        DrawMonoMap(map, monoPicture, progress);
        lap(5);
        DrawColorMap(map, colorPicture, progress);
        lap(6);
        benchmark::DoNotOptimize(colorPicture.pixels().data());
        benchmark::ClobberMemory();
        if (++run % MapsPerCycle == 0) {
            random.seed(Seed);
        }
    }
    for (std::size_t phase = 0; phase < Phases.size(); ++phase) {
        state.counters[Phases[phase]] =
            benchmark::Counter(std::chrono::duration<double, std::micro>(spent[phase]).count(),
                               benchmark::Counter::kAvgIterations);
    }
}

// Every build of the list but the highest, which runs unheld, with the suffix of its
// benchmarks: "_Baseline" and "_Avx2" on x86-64.
std::vector<std::pair<std::string, simd::Build>> lowerBuilds() {
    std::vector<std::pair<std::string, simd::Build>> builds;
    for (std::size_t i = 0; i + 1 < simd::BuildCount; ++i) {
        std::string suffix = std::string("_") + simd::buildName(simd::AllBuilds[i]);
        suffix[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(suffix[1])));
        builds.emplace_back(suffix, simd::AllBuilds[i]);
    }
    return builds;
}

// Each benchmark on every build: the fast code as BM_<name>, the model as
// BM_<name>_Reference and the fast code held to a lower build as BM_<name>_Baseline
// or BM_<name>_Avx2.
const bool registered = [] {
    // The model draws from plain std::mt19937, the fast code from RandomSource.
    using Body = void (*)(benchmark::State&, const Implementation&);
    struct Entry {
        const char* name;
        Body body;
        Body referenceBody;
    };
    const Entry benchmarks[] = {
        {"MakeMap", makeMap<RandomSource>, makeMap<reference::PlainRandomSource>},
        {"ShapeIsland", shapeIsland, shapeIsland},
        {"ScatterBumps", scatterBumps<RandomSource>, scatterBumps<reference::PlainRandomSource>},
        {"TraceRivers", traceRivers<RandomSource>, traceRivers<reference::PlainRandomSource>},
        {"SmoothAndCarve", smoothAndCarve, smoothAndCarve},
        {"FindPeaks", findPeaks, findPeaks},
        {"DrawMonoMap", drawMonoMap, drawMonoMap},
        {"DrawColorMap", drawColorMap, drawColorMap},
    };
    benchmark::RegisterBenchmark("BM_MakeMapByPhase", makeMapByPhase)
        ->Unit(benchmark::kMicrosecond);
    for (const auto& [suffix, build] : lowerBuilds()) {
        benchmark::RegisterBenchmark((std::string("BM_MakeMapByPhase") + suffix).c_str(),
                                     [build = build](benchmark::State& state) {
                                         const simd::Build before = simd::holdTo(build);
                                         makeMapByPhase(state);
                                         simd::holdTo(before);
                                     })
            ->Unit(benchmark::kMicrosecond);
    }
    for (const auto& [name, body, referenceBody] : benchmarks) {
        const std::string fast = std::string("BM_") + name;
        benchmark::RegisterBenchmark(fast.c_str(), body, Fast)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((fast + "_Reference").c_str(), referenceBody, Reference)
            ->Unit(benchmark::kMicrosecond);
        // The fast code held to each lower build, as on a processor without the
        // ones above it, by the switch that ORVALIS_CODE_PATH sets.
        for (const auto& [suffix, build] : lowerBuilds()) {
            benchmark::RegisterBenchmark((fast + suffix).c_str(), [body, build = build](
                                                                      benchmark::State& state) {
                const simd::Build before = simd::holdTo(build);
                body(state, Fast);
                simd::holdTo(before);
            })->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace

// The Python module as a Python program calls it, in an interpreter embedded here:
// one map through Generator.make() beside the same run of the core called directly,
// and make_maps() on threads, with its maps per second and its peak memory beside the
// bytes of the arrays it returns. The serial part of make_maps(), each map's
// MakeTerrain in map order, is measured alone: it bounds the maps per second however
// many threads finish them.
#include <benchmark/benchmark.h>
#include <pybind11/embed.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "island/make_map.h"
#include "map/island_map.h"
#include "map/progress.h"
#include "platform/random_source.h"
#include "platform/surface.h"

namespace py = pybind11;

namespace {

using namespace orvalis;

// As in orvalis_bench: the seed goes back to 1 after every 64 maps, so a long
// benchmark averages over the same 64 islands.
constexpr std::uint32_t Seed = 1;
constexpr int MapsPerCycle = 64;

// Imported again by each caller, which finds it in sys.modules: a module object kept in
// a static would outlive the interpreter and be released after it.
py::module_ orvalisModule() {
    return py::module_::import("orvalis");
}

void BM_CoreMakeMap(benchmark::State& state) {
    IslandMap map;
    Surface color;
    Surface mono;
    NoProgress progress;
    RandomSource random(Seed);
    int made = 0;
    for (auto _ : state) {
        if (made++ == MapsPerCycle) {
            random.seed(Seed);
            made = 1;
        }
        MakeMap(map, random, progress, color, mono);
        benchmark::DoNotOptimize(map.HeightMap.cells().data());
    }
}
BENCHMARK(BM_CoreMakeMap);

// Each make() returns a new Map, so this pays for its allocation and the call.
void BM_PythonMakeMap(benchmark::State& state) {
    py::object generator = orvalisModule().attr("Generator")(Seed);
    py::object make = generator.attr("make");
    int made = 0;
    for (auto _ : state) {
        if (made++ == MapsPerCycle) {
            generator = orvalisModule().attr("Generator")(Seed);
            make = generator.attr("make");
            made = 1;
        }
        benchmark::DoNotOptimize(make().ptr());
    }
}
BENCHMARK(BM_PythonMakeMap);

// make_map(seed): a new random source for each map, map 1 of each of 64 seeds in turn.
void BM_PythonMakeMapOfSeed(benchmark::State& state) {
    const py::object makeMap = orvalisModule().attr("make_map");
    std::uint32_t seed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(makeMap(Seed + seed).ptr());
        seed = (seed + 1) % MapsPerCycle;
    }
}
BENCHMARK(BM_PythonMakeMapOfSeed);

// The part of every map that make_maps() runs in map order, one map at a time.
void BM_CoreMakeTerrain(benchmark::State& state) {
    IslandMap map;
    NoProgress progress;
    RandomSource random(Seed);
    for (auto _ : state) {
        MakeTerrain(map, random, progress);
        benchmark::DoNotOptimize(map.HeightMap.cells().data());
    }
}
BENCHMARK(BM_CoreMakeTerrain);

// A line of /proc/self/status in bytes, such as "VmHWM:" (the peak resident memory).
double statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == field) {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

// Arguments: the count and jobs. Counters: maps per second, and the peak memory
// that the call added over the bytes of its arrays.
void BM_PythonMakeMaps(benchmark::State& state) {
    const auto count = state.range(0);
    const auto jobs = state.range(1);
    const py::object makeMaps = orvalisModule().attr("make_maps");
    const double arrayBytes = double(count) * MapSize * MapSize * (4 + 1 + 1);
    double peakRatio = 0;
    for (auto _ : state) {
        // Writing 5 resets the peak to the memory resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = statusBytes("VmRSS:");
        py::object maps = makeMaps(Seed, count, py::arg("jobs") = jobs);
        peakRatio = std::max(peakRatio, (statusBytes("VmHWM:") - before) / arrayBytes);
        state.PauseTiming();
        maps = py::none();
        state.ResumeTiming();
    }
    state.counters["maps/s"] =
        benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak/arrays"] = peakRatio;
}
BENCHMARK(BM_PythonMakeMaps)
    ->ArgNames({"count", "jobs"})
    ->Args({2000, 1})
    ->Args({2000, 2})
    ->Args({2000, 4})
    ->Args({2000, 8})
    ->Args({2000, 15})
    ->Args({20000, 15})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const py::scoped_interpreter interpreter;
    py::module_::import("sys").attr("path").attr("insert")(0, ORVALIS_PYTHON_BUILD_DIR);
    const bool listing = std::any_of(argv + 1, argv + argc, [](const char* argument) {
        return std::string_view(argument).starts_with("--benchmark_list_tests");
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Memory that the process has never touched may cost far more the first time than
    // after (a virtual machine whose host takes freed memory back), which would fall on
    // whichever run came first; one untimed run of the scaling rows' size takes it.
    if (!listing) {
        orvalisModule().attr("make_maps")(Seed, 2000);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

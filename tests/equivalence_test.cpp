// The fast make-map run against the plain reference model: the same grids, the same
// pictures, the same ticks and the same random draws, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "make_map/make_map.h"
#include "map/phases.h"
#include "reference/reference.h"
#include "render/render.h"
#include "support/builds.h"
#include "support/recording_progress.h"
#include "support/scripted_source.h"

namespace orvalis {
namespace {

using simd::buildName;
using testing::Builds;
using testing::CountingSource;
using testing::LargestDraw;
using testing::OffsetBelowTruncDraws;
using testing::RecordingProgress;
using testing::ScriptedSource;

// Compares storage bytes, so -0.0 and +0.0 differ and NaN equals itself.
template <typename T>
::testing::AssertionResult sameCells(const Grid<T>& fast, const Grid<T>& plain) {
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            if (std::memcmp(&fast(x, y), &plain(x, y), sizeof(T)) != 0) {
                return ::testing::AssertionFailure()
                       << "cell (" << x << ", " << y << "): " << +fast(x, y) << " against "
                       << +plain(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult samePicture(const Surface& fast, const Surface& plain) {
    for (int y = 0; y < Surface::Height; ++y) {
        for (int x = 0; x < Surface::Width; ++x) {
            if (fast.pixel(x, y) != plain.pixel(x, y)) {
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

void expectSameMap(const IslandMap& fast, const IslandMap& plain) {
    EXPECT_TRUE(sameCells(fast.HeightMap, plain.HeightMap)) << "HeightMap";
    EXPECT_TRUE(sameCells(fast.RiverMap, plain.RiverMap)) << "RiverMap";
    EXPECT_TRUE(sameCells(fast.PeakMap, plain.PeakMap)) << "PeakMap";
}

// One side of the comparison: a map, two pictures, a random source and a tick log.
// The fast side draws from a RandomSource itself, as the window and the tool do,
// so it runs the walks that call the source by name; the model's side counts its
// draws.
template <typename Source>
struct Side {
    explicit Side(std::uint32_t seed, Color background) : random(seed) {
        picture1 = Surface(background);
        picture2 = Surface(background);
    }
    IslandMap map;
    Source random;
    RecordingProgress progress;
    Surface picture1;
    Surface picture2;
};

// Whether two sources stand at the same place in one sequence: the next draws of
// copies of them agree.
bool samePlace(const RandomSource& a, const RandomSource& b) {
    RandomSource left = a;
    RandomSource right = b;
    for (int i = 0; i < 8; ++i) {
        if (left.RandomSource::next() != right.RandomSource::next()) {
            return false;
        }
    }
    return true;
}

// Every comparison runs on each build of the fast code (support/builds.h).

// Seeds 1 to 520 in shards, so that ctest can run them side by side; three runs per
// seed, continuing one random sequence, and the pictures in two backgrounds.
constexpr std::uint32_t SeedsPerShard = 40;
constexpr int Shards = 13;
constexpr int RunsPerSeed = 3;

class SeedShard : public ::testing::TestWithParam<std::tuple<int, simd::Build>> {};

TEST_P(SeedShard, every_run_matches_the_reference_to_the_last_bit) {
    const auto [shard, build] = GetParam();
    ORVALIS_ON_BUILD(build);
    const std::uint32_t first = 1 + static_cast<std::uint32_t>(shard) * SeedsPerShard;
    for (std::uint32_t seed = first; seed < first + SeedsPerShard; ++seed) {
        const Color background = seed % 2 == 0 ? colors::White : Color{0x00123456};
        Side<RandomSource> fast(seed, background);
        Side<CountingSource> plain(seed, background);
        for (int run = 1; run <= RunsPerSeed; ++run) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", run " << run);
            MakeMap(fast.map, fast.random, fast.progress, fast.picture1, fast.picture2);
            reference::MakeMap(plain.map, plain.random, plain.progress, plain.picture1,
                               plain.picture2);
            expectSameMap(fast.map, plain.map);
            EXPECT_TRUE(samePicture(fast.picture1, plain.picture1)) << "colour map";
            EXPECT_TRUE(samePicture(fast.picture2, plain.picture2)) << "monochrome map";
            ASSERT_EQ(fast.progress.ticks, plain.progress.ticks);
            ASSERT_TRUE(samePlace(fast.random, plain.random))
                << "after " << plain.random.drawCount() << " draws of the model";
            if (HasFailure()) {
                return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(equivalence, SeedShard,
                         ::testing::Combine(::testing::Range(0, Shards), Builds),
                         [](const auto& param) {
                             const auto first = 1 + std::get<0>(param.param) * SeedsPerShard;
                             return "seeds_" + std::to_string(first) + "_to_" +
                                    std::to_string(first + SeedsPerShard - 1) + "_" +
                                    buildName(std::get<1>(param.param));
                         });

// ---- Single phases on crafted maps ----

// Heights that sit on and beside every threshold the phases test, with a few
// random ones and the signed zeros in between.
float craftedHeight(std::mt19937& engine) {
    static const std::vector<float> special = [] {
        std::vector<float> values{-0.0f, 0.0f, 0.2f, std::nextafter(0.2f, 0.0f), 0.075f};
        for (int k = -2; k <= 6; ++k) {
            const auto whole = static_cast<float>(k);
            values.insert(values.end(),
                          {whole, std::nextafter(whole, -10.0f), std::nextafter(whole, 10.0f)});
        }
        return values;
    }();
    std::uniform_int_distribution<std::size_t> pick(0, special.size() + 4);
    const std::size_t i = pick(engine);
    if (i < special.size()) {
        return special[i];
    }
    return std::uniform_real_distribution<float>(-3.0f, 8.0f)(engine);
}

// Heights about 2^21, where lowering a float by 0.125 stops being exact: from there
// up the float's last place is 0.25, so each lowering rounds.
float heightNearTwoToThe21(std::mt19937& engine) {
    static const std::vector<float> special{0x1p21f, std::nextafter(0x1p21f, 0.0f),
                                            std::nextafter(0x1p21f, 1e30f)};
    std::uniform_int_distribution<std::size_t> pick(0, special.size() + 16);
    const std::size_t i = pick(engine);
    if (i < special.size()) {
        return special[i];
    }
    return std::uniform_real_distribution<float>(0x1p21f - 64, 0x1p21f + 64)(engine);
}

// Heights far beyond any relief: the largest floats, the infinities and others near
// them, which the smoothing turns into infinities and NaNs. No NaN goes in: the NaNs
// the phases make from these are all the processor's one default NaN, while a NaN
// put in could come out with either sign, by the order of an addition's operands.
float extremeHeight(std::mt19937& engine) {
    static const std::vector<float> special{std::numeric_limits<float>::max(),
                                            -std::numeric_limits<float>::max(),
                                            std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity(),
                                            1e30f,
                                            -1e30f,
                                            0.2f,
                                            3.5f};
    return special[std::uniform_int_distribution<std::size_t>(0, special.size() - 1)(engine)];
}

enum class Heights {
    Relief,
    Flat0_2,
    Flat10,
    FlatNegativeZero,
    Crafted,
    NearTwoToThe21,
    Extreme,
    PlateauAbove3,
    OpenSea
};
enum class Flags { None, All, Random, Sparse, Lone };

IslandMap fixture(Heights heights, Flags flags, std::uint32_t seed) {
    IslandMap map;
    std::mt19937 engine(seed);
    std::bernoulli_distribution half(0.5);
    switch (heights) {
        case Heights::Relief: {
            RandomSource random(seed);
            NoProgress progress;
            reference::ShapeIsland(map);
            reference::ScatterBumps(map, random, progress);
            break;
        }
        case Heights::Flat0_2:
            map.HeightMap.fill(0.2f);
            break;
        case Heights::Flat10:
            map.HeightMap.fill(10.0f);
            break;
        case Heights::FlatNegativeZero:
            map.HeightMap.fill(-0.0f);
            break;
        case Heights::PlateauAbove3:
            map.HeightMap.fill(3.5f);
            break;
        case Heights::Crafted:
            for (float& h : map.HeightMap.cells()) {
                h = craftedHeight(engine);
            }
            break;
        case Heights::NearTwoToThe21:
            for (float& h : map.HeightMap.cells()) {
                h = heightNearTwoToThe21(engine);
            }
            break;
        case Heights::Extreme:
            for (float& h : map.HeightMap.cells()) {
                h = extremeHeight(engine);
            }
            break;
        case Heights::OpenSea: {
            // The deep sea, on and below its floor, with a lone crafted height here
            // and there: blocks of open sea beside blocks that a lone cell reaches.
            std::bernoulli_distribution lone(0.002);
            for (float& h : map.HeightMap.cells()) {
                h = lone(engine) ? craftedHeight(engine) : half(engine) ? -1.0f : -7.5f;
            }
            break;
        }
    }
    std::bernoulli_distribution rare(0.02);
    std::bernoulli_distribution lone(0.002);
    for (std::size_t i = 0; i < Grid<bool>::CellCount; ++i) {
        bool river = false;
        bool peak = false;
        switch (flags) {
            case Flags::None:
                break;
            case Flags::All:
                river = peak = true;
                break;
            case Flags::Random:
                river = half(engine), peak = half(engine);
                break;
            case Flags::Sparse:
                river = rare(engine), peak = rare(engine);
                break;
            case Flags::Lone:
                river = lone(engine), peak = lone(engine);
                break;
        }
        map.RiverMap.cells()[i] = river;
        map.PeakMap.cells()[i] = peak;
    }
    return map;
}

struct Fixture {
    const char* name;
    Heights heights;
    Flags flags;
};

void PrintTo(const Fixture& value, std::ostream* out) {
    *out << value.name;
}

const Fixture Fixtures[] = {
    {"relief_no_rivers", Heights::Relief, Flags::None},
    {"relief_all_river", Heights::Relief, Flags::All},
    {"relief_sparse_rivers", Heights::Relief, Flags::Sparse},
    {"flat_0_2_all_river", Heights::Flat0_2, Flags::All},
    {"flat_10_all_river", Heights::Flat10, Flags::All},
    {"flat_10_random_rivers", Heights::Flat10, Flags::Random},
    {"flat_negative_zero", Heights::FlatNegativeZero, Flags::Sparse},
    {"plateau_above_3", Heights::PlateauAbove3, Flags::Random},
    {"crafted_random_flags", Heights::Crafted, Flags::Random},
    {"crafted_sparse_flags", Heights::Crafted, Flags::Sparse},
    {"near_2_to_the_21_random_flags", Heights::NearTwoToThe21, Flags::Random},
    {"near_2_to_the_21_sparse_flags", Heights::NearTwoToThe21, Flags::Sparse},
    {"extreme_sparse_flags", Heights::Extreme, Flags::Sparse},
    {"open_sea_lone_cells", Heights::OpenSea, Flags::Lone},
};

// A phase that needs no random source, run on two copies of a map.
using MapPhase = std::function<void(IslandMap&, Surface&, ProgressSink&)>;

struct PhasePair {
    const char* name;
    MapPhase fast;
    MapPhase plain;
};

void PrintTo(const PhasePair& value, std::ostream* out) {
    *out << value.name;
}

const PhasePair DeterministicPhases[] = {
    {"SmoothAndCarve", [](IslandMap& m, Surface&, ProgressSink& p) { SmoothAndCarve(m, p); },
     [](IslandMap& m, Surface&, ProgressSink& p) { reference::SmoothAndCarve(m, p); }},
    {"FindPeaks", [](IslandMap& m, Surface&, ProgressSink& p) { FindPeaks(m, p); },
     [](IslandMap& m, Surface&, ProgressSink& p) { reference::FindPeaks(m, p); }},
    {"DrawColorMap", [](IslandMap& m, Surface& s, ProgressSink& p) { DrawColorMap(m, s, p); },
     [](IslandMap& m, Surface& s, ProgressSink& p) { reference::DrawColorMap(m, s, p); }},
    {"DrawMonoMap", [](IslandMap& m, Surface& s, ProgressSink& p) { DrawMonoMap(m, s, p); },
     [](IslandMap& m, Surface& s, ProgressSink& p) { reference::DrawMonoMap(m, s, p); }},
};

class DeterministicPhase
    : public ::testing::TestWithParam<std::tuple<PhasePair, Fixture, simd::Build>> {};

TEST_P(DeterministicPhase, matches_the_reference_on_crafted_maps) {
    const auto& [phase, shape, build] = GetParam();
    ORVALIS_ON_BUILD(build);
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        IslandMap fast = fixture(shape.heights, shape.flags, seed);
        IslandMap plain = fast;
        // Pictures with leftovers and an unusual background.
        Surface fastPicture(Color{0x00ABCDEF});
        Surface plainPicture(Color{0x00ABCDEF});
        fastPicture.pixels()[7] = plainPicture.pixels()[7] = 0x1234;
        RecordingProgress fastTicks;
        RecordingProgress plainTicks;
        phase.fast(fast, fastPicture, fastTicks);
        phase.plain(plain, plainPicture, plainTicks);
        expectSameMap(fast, plain);
        EXPECT_TRUE(samePicture(fastPicture, plainPicture));
        EXPECT_EQ(fastTicks.ticks, plainTicks.ticks);
    }
}

INSTANTIATE_TEST_SUITE_P(equivalence, DeterministicPhase,
                         ::testing::Combine(::testing::ValuesIn(DeterministicPhases),
                                            ::testing::ValuesIn(Fixtures), Builds),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::get<1>(param.param).name + "_" +
                                    buildName(std::get<2>(param.param));
                         });

// The phases that draw, fed by scripted sources as well as real ones.
struct Script {
    const char* name;
    std::function<ScriptedSource()> make;
};

void PrintTo(const Script& value, std::ostream* out) {
    *out << value.name;
}

const Script Scripts[] = {
    {"all_zeros", [] { return ScriptedSource::always(0); }},
    {"largest_draw", [] { return ScriptedSource::always(LargestDraw); }},
    {"half", [] { return ScriptedSource::always(0.5f); }},
    {"random_list",
     [] {
         std::mt19937 engine(77);
         std::vector<float> draws(40000);
         for (float& d : draws) {
             d = RandomSource::toUnit(engine());
         }
         return ScriptedSource(draws, 0.25f);
     }},
};

class DrawingPhase : public ::testing::TestWithParam<std::tuple<Script, Fixture, simd::Build>> {};

TEST_P(DrawingPhase, bumps_and_rivers_match_the_reference_and_draw_alike) {
    const auto& [script, shape, build] = GetParam();
    ORVALIS_ON_BUILD(build);
    IslandMap fast = fixture(shape.heights, shape.flags, 5);
    IslandMap plain = fast;
    ScriptedSource fastRandom = script.make();
    ScriptedSource plainRandom = script.make();
    RecordingProgress fastTicks;
    RecordingProgress plainTicks;

    ScatterBumps(fast, fastRandom, fastTicks);
    reference::ScatterBumps(plain, plainRandom, plainTicks);
    expectSameMap(fast, plain);
    EXPECT_EQ(fastRandom.drawCount(), plainRandom.drawCount());

    TraceRivers(fast, fastRandom, fastTicks);
    reference::TraceRivers(plain, plainRandom, plainTicks);
    expectSameMap(fast, plain);
    EXPECT_EQ(fastRandom.drawCount(), plainRandom.drawCount());
    EXPECT_EQ(fastTicks.ticks, plainTicks.ticks);
}

const Fixture DrawingFixtures[] = {
    {"relief", Heights::Relief, Flags::None},
    {"flat_10", Heights::Flat10, Flags::None},
    {"flat_negative_zero", Heights::FlatNegativeZero, Flags::None},
    {"crafted", Heights::Crafted, Flags::Sparse},
};

INSTANTIATE_TEST_SUITE_P(equivalence, DrawingPhase,
                         ::testing::Combine(::testing::ValuesIn(Scripts),
                                            ::testing::ValuesIn(DrawingFixtures), Builds),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::get<1>(param.param).name + "_" +
                                    buildName(std::get<2>(param.param));
                         });

// The walks of a real RandomSource, which take their own path (trace_rivers_kernels.h),
// on maps that reach its edges: flat land, where every probe ties with every other
// and with the river's own cell; heights of 100, which no probe takes, so the
// direction stays (0, 0); land falling to the grid's edge, where the walks end with
// probes off the grid and some step off it; the signed zeros, the infinities and
// NaNs of both signs among crafted heights.
struct WalkMap {
    const char* name;
    std::function<IslandMap(std::uint32_t)> make;
};

void PrintTo(const WalkMap& value, std::ostream* out) {
    *out << value.name;
}

IslandMap withNaNs(IslandMap map) {
    std::span<float> cells = map.HeightMap.cells();
    for (std::size_t i = 0; i < cells.size(); i += 7) {
        cells[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                              : -std::numeric_limits<float>::quiet_NaN();
    }
    return map;
}

const WalkMap WalkMaps[] = {
    {"relief", [](std::uint32_t seed) { return fixture(Heights::Relief, Flags::None, seed); }},
    {"flat_10", [](std::uint32_t seed) { return fixture(Heights::Flat10, Flags::None, seed); }},
    {"flat_100",
     [](std::uint32_t) {
         IslandMap map;
         map.HeightMap.fill(100);
         return map;
     }},
    {"slope_to_the_edge",
     [](std::uint32_t) {
         IslandMap map;
         for (int x = 0; x < MapSize; ++x) {
             for (int y = 0; y < MapSize; ++y) {
                 map.HeightMap(x, y) = 1.5f + 0.5f * static_cast<float>(x);
             }
         }
         return map;
     }},
    {"crafted", [](std::uint32_t seed) { return fixture(Heights::Crafted, Flags::None, seed); }},
    {"extreme", [](std::uint32_t seed) { return fixture(Heights::Extreme, Flags::None, seed); }},
    {"crafted_with_nans",
     [](std::uint32_t seed) { return withNaNs(fixture(Heights::Crafted, Flags::None, seed)); }},
};

class ExactWalkMap : public ::testing::TestWithParam<std::tuple<WalkMap, simd::Build>> {};

TEST_P(ExactWalkMap, walks_of_a_real_source_match_the_reference) {
    const auto& [walkMap, build] = GetParam();
    ORVALIS_ON_BUILD(build);
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        IslandMap fast = walkMap.make(seed);
        IslandMap plain = fast;
        RandomSource fastRandom(seed);
        CountingSource plainRandom(seed);
        RecordingProgress fastTicks;
        RecordingProgress plainTicks;
        // Runs in turn continue one sequence, and the direction carries over.
        for (int run = 0; run < 3; ++run) {
            TraceRivers(fast, fastRandom, fastTicks);
            reference::TraceRivers(plain, plainRandom, plainTicks);
        }
        expectSameMap(fast, plain);
        EXPECT_TRUE(samePlace(fastRandom, plainRandom));
        EXPECT_EQ(fastTicks.ticks, plainTicks.ticks);
    }
}

INSTANTIATE_TEST_SUITE_P(equivalence, ExactWalkMap,
                         ::testing::Combine(::testing::ValuesIn(WalkMaps), Builds),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    buildName(std::get<1>(param.param));
                         });

// A walk of a real RandomSource whose first probe draws 1/16 or one of the other
// draws on a multiple of 1/32 where the rule's offset is one less than
// trunc(32 r) - 16 (trace_rivers_test): the fast walk takes the rule's offset there.
// Every cell stands at 150, which no probe takes (a step's best starts at 100),
// but the one that an offset one too high would read, at 2: by the rule the river
// stays where it is at the first step, by the shortcut it would move.
class ExactWalk : public ::testing::TestWithParam<simd::Build> {};

TEST_P(ExactWalk, takes_the_rule_where_a_probe_draw_lies_on_a_multiple_of_1_32) {
    ORVALIS_ON_BUILD(GetParam());
    const std::set<float>& below = OffsetBelowTruncDraws;
    // The first such draw of seed 1 that has two draws before it, for the source,
    // and the draw after it, for the probe's dy.
    RandomSource scan(1);
    std::vector<float> draws{scan.next(), scan.next()};
    while (below.count(draws.back()) == 0 || draws.size() < 3) {
        draws.push_back(scan.next());
    }
    draws.push_back(scan.next());
    const std::size_t first = draws.size() - 4;  // the source's x
    const auto sourceOf = [](float r) { return static_cast<int>(std::floor(r * 256.0 + 32)); };
    const auto offsetOf = [](float r) {
        return static_cast<int>(std::floor((r * 0.1 - 0.05) * 320));
    };
    const int x = sourceOf(draws[first]);
    const int y = sourceOf(draws[first + 1]);
    const int dx = offsetOf(draws[first + 2]);
    const int dy = offsetOf(draws[first + 3]);

    IslandMap fast;
    fast.HeightMap.fill(150);
    fast.HeightMap(x + dx + 1, y + dy) = 2;
    IslandMap plain = fast;
    RandomSource fastRandom(1);
    CountingSource plainRandom(1);
    std::vector<float> before(first);
    fastRandom.fill(before);
    plainRandom.fill(before);
    RecordingProgress fastTicks;
    RecordingProgress plainTicks;

    TraceRivers(fast, fastRandom, fastTicks);
    reference::TraceRivers(plain, plainRandom, plainTicks);
    expectSameMap(fast, plain);
    EXPECT_TRUE(samePlace(fastRandom, plainRandom));
}

INSTANTIATE_TEST_SUITE_P(equivalence, ExactWalk, Builds,
                         [](const auto& param) { return buildName(param.param); });

TEST(equivalence, the_cone_is_the_reference_cone_whatever_the_grid_held) {
    IslandMap fast;
    IslandMap plain;
    fast.HeightMap.fill(std::numeric_limits<float>::quiet_NaN());
    ShapeIsland(fast);
    reference::ShapeIsland(plain);
    EXPECT_TRUE(sameCells(fast.HeightMap, plain.HeightMap));
}

}  // namespace
}  // namespace orvalis

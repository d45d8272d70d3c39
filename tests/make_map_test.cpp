#include "make_map/make_map.h"
#include "make_map/map_sequence.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "map/phases.h"
#include "render/render.h"
#include "support/digest.h"
#include "support/recording_progress.h"
#include "support/scripted_source.h"

namespace orvalis {
namespace {

using testing::CountingSource;
using testing::RecordingProgress;
using testing::Tick;
using testing::tickRun;

std::vector<Tick> expectedTicks() {
    std::vector<Tick> ticks;
    for (const auto& run :
         {tickRun(1, 55, colors::BumpTick), tickRun(1, 64, colors::RiverTick),
          tickRun(1, 316, colors::SmoothTick), tickRun(1, 300, colors::PeakTick),
          tickRun(1, 316, colors::MonoTick), tickRun(0, 319, colors::ColorTick)}) {
        ticks.insert(ticks.end(), run.begin(), run.end());
    }
    return ticks;
}

TEST(make_map, draws_every_phase_tick_in_order_and_ends_with_a_blank_strip) {
    IslandMap map;
    RandomSource random(11);
    RecordingProgress progress;
    Surface picture1;
    Surface picture2;
    MakeMap(map, random, progress, picture1, picture2);
    EXPECT_EQ(progress.ticks, expectedTicks());
}

// Runs the phases one by one, as MakeMap does, checking what each leaves.
void checkOneRun(IslandMap& map, CountingSource& random) {
    NoProgress progress;
    map.RiverMap.fill(false);
    ShapeIsland(map);
    const std::size_t drawsBefore = random.drawCount();
    ScatterBumps(map, random, progress);
    ASSERT_EQ(random.drawCount() - drawsBefore, 2u * 55 * 55);
    const Grid<float> relief = map.HeightMap;

    const std::size_t drawsBeforeRivers = random.drawCount();
    TraceRivers(map, random, progress);
    const std::size_t riverDraws = random.drawCount() - drawsBeforeRivers;
    // Two per attempt, twenty per step of a walk.
    ASSERT_GE(riverDraws, 128u);
    ASSERT_EQ((riverDraws - 128) % 20, 0u);
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            ASSERT_FALSE(map.RiverMap(x, y) && !(map.HeightMap(x, y) > 0)) << x << ", " << y;
        }
    }

    const std::size_t drawsAfterRivers = random.drawCount();
    SmoothAndCarve(map, progress);
    FindPeaks(map, progress);
    ASSERT_EQ(random.drawCount(), drawsAfterRivers);

    for (int i = 0; i < MapSize; ++i) {
        for (int ring : {0, 1, 318, 319}) {
            ASSERT_EQ(map.HeightMap(ring, i), relief(ring, i));
            ASSERT_EQ(map.HeightMap(i, ring), relief(i, ring));
        }
    }
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            const bool inBand = x >= 10 && x <= 309 && y >= 10 && y <= 309;
            ASSERT_TRUE(inBand || !map.PeakMap(x, y)) << x << ", " << y;
        }
    }
}

TEST(make_map, every_run_keeps_the_rules_that_hold_for_any_seed) {
    for (std::uint32_t seed = 1; seed <= 25; ++seed) {
        IslandMap map;
        CountingSource random(seed);
        for (int run = 0; run < 8; ++run) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", run " << run + 1);
            checkOneRun(map, random);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(make_map, the_phases_in_order_are_the_run) {
    IslandMap byPhase;
    IslandMap byRun;
    RandomSource one(99);
    RandomSource other(99);
    Surface picture1;
    Surface picture2;
    RecordingProgress progress;
    for (int run = 0; run < 2; ++run) {
        byPhase.RiverMap.fill(false);
        ShapeIsland(byPhase);
        ScatterBumps(byPhase, one, progress);
        TraceRivers(byPhase, one, progress);
        SmoothAndCarve(byPhase, progress);
        FindPeaks(byPhase, progress);
        MakeMap(byRun, other, progress, picture1, picture2);
    }
    EXPECT_EQ(testing::digest(byPhase.HeightMap), testing::digest(byRun.HeightMap));
    EXPECT_EQ(testing::digest(byPhase.RiverMap), testing::digest(byRun.RiverMap));
    EXPECT_EQ(testing::digest(byPhase.PeakMap), testing::digest(byRun.PeakMap));
}

// Digests of the grids and pictures that fixed seeds give, so any change that alters
// a single bit of a map is caught. Checked against an independent implementation of
// the same rules. Successive runs continue one random sequence.
struct Golden {
    std::uint32_t seed;
    int run;
    const char* heights;
    const char* rivers;
    const char* peaks;
    const char* colorMap;
    const char* monoMap;
};

void PrintTo(const Golden& value, std::ostream* out) {
    *out << "seed " << value.seed << ", run " << value.run;
}

class GoldenMap : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenMap, is_the_same_to_the_last_bit) {
    const Golden golden = GetParam();
    IslandMap map;
    RandomSource random(golden.seed);
    NoProgress progress;
    Surface picture1;
    Surface picture2;
    for (int run = 1; run <= golden.run; ++run) {
        MakeMap(map, random, progress, picture1, picture2);
    }
    EXPECT_EQ(testing::digest(map.HeightMap), golden.heights);
    EXPECT_EQ(testing::digest(map.RiverMap), golden.rivers);
    EXPECT_EQ(testing::digest(map.PeakMap), golden.peaks);
    EXPECT_EQ(testing::digest(picture1), golden.colorMap);
    EXPECT_EQ(testing::digest(picture2), golden.monoMap);
}

// The same map as map k of its seed's sequence, reached by skipping to it, and by its
// terrain and FinishMap apart.
TEST_P(GoldenMap, is_map_k_of_its_sequence) {
    const Golden golden = GetParam();
    IslandMap map;
    NoProgress progress;
    Surface picture1;
    Surface picture2;
    MapSequence whole(golden.seed);
    whole.skipTo(golden.run, map);
    EXPECT_EQ(whole.nextNumber(), golden.run);
    EXPECT_EQ(whole.makeMap(map, progress, picture1, picture2), golden.run);
    EXPECT_EQ(testing::digest(map.HeightMap), golden.heights);
    EXPECT_EQ(testing::digest(picture1), golden.colorMap);
    EXPECT_EQ(testing::digest(picture2), golden.monoMap);

    // Restarted after a few maps of another seed, one map at a time.
    MapSequence halves(golden.seed + 1);
    halves.skipTo(3, map);
    halves.restart(golden.seed);
    for (int k = 1; k <= golden.run; ++k) {
        ASSERT_EQ(halves.makeTerrain(map, progress), k);
    }
    FinishMap(map, progress, picture1, picture2);
    EXPECT_EQ(testing::digest(map.RiverMap), golden.rivers);
    EXPECT_EQ(testing::digest(map.PeakMap), golden.peaks);
    EXPECT_EQ(testing::digest(picture2), golden.monoMap);
    EXPECT_EQ(halves.nextNumber(), golden.run + 1);
}

INSTANTIATE_TEST_SUITE_P(
    make_map, GoldenMap,
    ::testing::Values(
        Golden{.seed = 1,
               .run = 1,
               .heights = "8612c4319cebc3b73ef08e6700fe005c0e77b799145734ec147a9451e9b5a141",
               .rivers = "149fdcb34276e875efb82f19f04fb3c7d5345baa7ca40477aeb32cdb42cea398",
               .peaks = "023a24bd4da559e6140a731ebe8a6df5351a2eef5ef2c1dbcb1dbc10ffe879b9",
               .colorMap = "598d616c6cb7ca451f2742a396785f0eab57997147ef71b1e8f3a02b9c547a3d",
               .monoMap = "3bdf406b7ca34ed903aef351c6d4051f33526fe261425ff47363ce1797f2fda1"},
        Golden{.seed = 7,
               .run = 3,
               .heights = "bca097b6c012f28a1c8cde22fb0ea6f76cdbc54f9010726a4174b89d79a49231",
               .rivers = "1f0b6ca6eea7cbf853c0bd9dc52f859be0bef30ee7f579be11b5e2f71412eba4",
               .peaks = "91ae9e6ad0baf17999b0c32e1d69f7fc427dfa47a3badad7786eef9280d30530",
               .colorMap = "fd9f71f7a59e70347a6b57b4f12f781e1bd1edcdafd48913aaee43db77a32df5",
               .monoMap = "989e75e17a3a662ff4f70611c7b07d795fcae20325d3f4bf19044aee7717c459"},
        Golden{.seed = 42,
               .run = 1,
               .heights = "190c642b0636ebd4b4e0f5dc71edf93f82642b4b14c4bfada9a949f9d4e57a98",
               .rivers = "317fd6c533c2d6c8359af503ac1084f14d5c42dc4a40a570aa75aa232fc75c60",
               .peaks = "815f66bf5c67e5a395a180507b27752c20b8dd58e08f84e07643cfc6044eb6e3",
               .colorMap = "2c9a786c2465a19d8aa1e7cbe2d4f757570f30b49c5a9fdad26e2a7f7fd4033e",
               .monoMap = "0fb73aa42dc324bb9b1c17a2596e37ce0af3181e155a95ba1e207b6350419bfe"},
        // A river that walks all 321 steps.
        Golden{.seed = 13,
               .run = 1,
               .heights = "1a14f264b41f5c67028e58eba1d3baec6add3fb2c6be3ad3b06392f9dd37792a",
               .rivers = "d49e03de825c72895bf66f75bfb8d885eca6db90d3bf2909f7053332d08d7533",
               .peaks = "eb6d697774c4ee35700d7c72998602c0e947b808fed10c74475167a0941aa2ca",
               .colorMap = "4e1fe7bb978031ef6fc4384040fc82845a5baf8c87e64212b80b0ce1c607160f",
               .monoMap = "153a00a9948dde6e7831dfd4297928bf60533c9e57acd125a4616d297060d3b9"}),
    [](const ::testing::TestParamInfo<Golden>& param) {
        return "seed_" + std::to_string(param.param.seed) + "_run_" +
               std::to_string(param.param.run);
    });

}  // namespace
}  // namespace orvalis

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "map/phases.h"
#include "support/recording_progress.h"
#include "support/scripted_source.h"

namespace orvalis {
namespace {

using testing::LargestDraw;
using testing::RecordingProgress;
using testing::ScriptedSource;

IslandMap cone() {
    IslandMap map;
    ShapeIsland(map);
    return map;
}

bool onLattice(int v) {
    return v >= 25 && v <= 295 && v % 5 == 0;
}

TEST(scatter_bumps, zero_draws_lower_each_lattice_cell_by_half_and_nothing_else) {
    const IslandMap before = cone();
    IslandMap map = before;
    auto random = ScriptedSource::always(0);
    RecordingProgress progress;
    ScatterBumps(map, random, progress);

    EXPECT_EQ(random.drawCount(), 2u * 55 * 55);
    EXPECT_EQ(progress.ticks, testing::tickRun(1, 55, colors::BumpTick));
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            const float expected =
                onLattice(x) && onLattice(y)
                    ? static_cast<float>(static_cast<double>(before.HeightMap(x, y)) - 0.5)
                    : before.HeightMap(x, y);
            ASSERT_EQ(map.HeightMap(x, y), expected) << x << ", " << y;
        }
    }
}

TEST(scatter_bumps, largest_draws_reach_column_and_row_1_and_319_but_never_0) {
    const IslandMap before = cone();
    IslandMap map = before;
    auto random = ScriptedSource::always(LargestDraw);
    RecordingProgress progress;
    ScatterBumps(map, random, progress);

    for (int i = 0; i < MapSize; ++i) {
        ASSERT_EQ(map.HeightMap(0, i), before.HeightMap(0, i));
        ASSERT_EQ(map.HeightMap(i, 0), before.HeightMap(i, 0));
    }
    // Radius 24 about (25, 150) and (295, 150) touches (1, 150) and (319, 150).
    for (const auto& [x, y] : {std::pair{1, 150}, {319, 150}, {150, 1}, {150, 319}}) {
        EXPECT_NE(map.HeightMap(x, y), before.HeightMap(x, y)) << x << ", " << y;
    }
}

// The first bump, centred on (25, 25), gets the given radius (-1: no disc at all) and
// a rise of 0.25; every later one a rise of 0, which leaves the heights alone.
class FirstDisc : public ::testing::TestWithParam<std::pair<float, int>> {};

TEST_P(FirstDisc, changes_exactly_the_cells_within_its_radius) {
    const auto [r2, radius] = GetParam();
    const IslandMap before = cone();
    IslandMap map = before;
    ScriptedSource random({0.75f, r2}, 0.5f);
    RecordingProgress progress;
    ScatterBumps(map, random, progress);

    int changed = 0;
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            const bool inside =
                radius >= 0 && (x - 25) * (x - 25) + (y - 25) * (y - 25) <= radius * radius;
            const float expected =
                inside ? static_cast<float>(static_cast<double>(before.HeightMap(x, y)) + 0.25)
                       : before.HeightMap(x, y);
            ASSERT_EQ(map.HeightMap(x, y), expected) << x << ", " << y;
            changed += inside ? 1 : 0;
        }
    }
    if (radius < 0) {
        EXPECT_EQ(changed, 0);
        return;
    }
    if (radius == 0) {
        EXPECT_EQ(changed, 1);
    }
    if (radius == 1) {
        EXPECT_EQ(changed, 5);
    }
    // The four cells at exactly the radius on the axes belong to the disc.
    EXPECT_NE(map.HeightMap(25 + radius, 25), before.HeightMap(25 + radius, 25));
    EXPECT_NE(map.HeightMap(25, 25 + radius), before.HeightMap(25, 25 + radius));
    EXPECT_NE(map.HeightMap(25 - radius, 25), before.HeightMap(25 - radius, 25));
    EXPECT_NE(map.HeightMap(25, 25 - radius), before.HeightMap(25, 25 - radius));
}

INSTANTIATE_TEST_SUITE_P(
    scatter_bumps, FirstDisc,
    ::testing::Values(std::pair{0.0f, 0}, std::pair{0.039f, 0},
                      std::pair{0.04f, 0},  // 25 * 0.04f is just below 1
                      std::pair{0.05f, 1}, std::pair{0.5f, 12}, std::pair{0.98f, 24},
                      std::pair{LargestDraw, 24},
                      // What only a stand-in source draws: a negative value or NaN
                      // gives no disc (-0.01 too, which truncation would take to 0),
                      // one of 1 or more the largest.
                      std::pair{-0.0f, 0}, std::pair{-0.01f, -1}, std::pair{-0.5f, -1},
                      std::pair{std::numeric_limits<float>::quiet_NaN(), -1}, std::pair{1.5f, 24},
                      std::pair{std::numeric_limits<float>::infinity(), 24}),
    [](const auto& param) {
        const int radius = param.param.second;
        return "draw_" + std::to_string(param.index) +
               (radius < 0 ? std::string("_no_disc") : "_radius_" + std::to_string(radius));
    });

}  // namespace
}  // namespace orvalis

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "map/phases.h"
#include "support/builds.h"
#include "support/case_names.h"
#include "support/recording_progress.h"

namespace orvalis {
namespace {

using testing::RecordingProgress;

IslandMap level(float height) {
    IslandMap map;
    map.HeightMap.fill(height);
    return map;
}

void markSquare(IslandMap& map, int cx, int cy) {
    for (int x = cx - 2; x <= cx + 2; ++x) {
        for (int y = cy - 2; y <= cy + 2; ++y) {
            map.RiverMap(x, y) = true;
        }
    }
}

// Cell (2, 2) is the first of the pass, and its left and upper neighbours lie on
// the untouched border, so its result depends on the starting heights alone.
struct Carve {
    const char* name;
    float level;
    bool wholeSquare;  // otherwise one river cell, on (2, 2) itself
    float result;
};

void PrintTo(const Carve& value, std::ostream* out) {
    *out << value.name;
}

class CarveAmount : public ::testing::TestWithParam<Carve> {};

TEST_P(CarveAmount, lowers_by_an_eighth_per_river_cell_while_at_least_0_2) {
    const Carve carve = GetParam();
    IslandMap map = level(carve.level);
    if (carve.wholeSquare) {
        markSquare(map, 2, 2);
    } else {
        map.RiverMap(2, 2) = true;
    }
    RecordingProgress progress;
    SmoothAndCarve(map, progress);
    EXPECT_EQ(map.HeightMap(2, 2), carve.result);
}

INSTANTIATE_TEST_SUITE_P(
    smooth_and_carve, CarveAmount,
    ::testing::Values(
        // 0.3 once lowered is 0.17500001 in single precision, below 0.2: done.
        Carve{.name = "from_0_3_one_river_cell",
              .level = 0.3f,
              .wholeSquare = false,
              .result = static_cast<float>(static_cast<double>(0.3f) - 0.125)},
        Carve{.name = "from_0_3_river_square",
              .level = 0.3f,
              .wholeSquare = true,
              .result = static_cast<float>(static_cast<double>(0.3f) - 0.125)},
        Carve{.name = "from_0_2_one_river_cell",
              .level = 0.2f,
              .wholeSquare = false,
              .result = 0.075000003f},
        Carve{.name = "from_0_2_river_square",
              .level = 0.2f,
              .wholeSquare = true,
              .result = 0.075000003f},
        Carve{
            .name = "from_10_river_square", .level = 10.0f, .wholeSquare = true, .result = 6.875f},
        Carve{.name = "from_10_one_river_cell",
              .level = 10.0f,
              .wholeSquare = false,
              .result = 9.875f},
        // Below 0.2, the sea included, nothing is carved.
        Carve{.name = "just_below_0_2",
              .level = 0.19999999f,
              .wholeSquare = true,
              .result = 0.19999999f},
        Carve{.name = "sea_level", .level = 0.0f, .wholeSquare = true, .result = 0.0f},
        Carve{.name = "under_the_sea", .level = -1.0f, .wholeSquare = true, .result = -1.0f}),
    [](const auto& param) { return std::string(param.param.name); });

// 0.45f is lowered twice, to 0.19999999f, and then no more, however many river
// cells its square holds: a form that works out the number of lowerings in single
// precision rounds 8h - 0.6 up across a whole number there and lowers it a third time.
class CarveCount : public ::testing::TestWithParam<std::tuple<int, testing::Build>> {};

TEST_P(CarveCount, stops_at_the_first_height_below_0_2_on_every_build) {
    const auto [riverCells, build] = GetParam();
    ORVALIS_ON_BUILD(build);
    constexpr std::pair<int, int> Cells[] = {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {2, 4}};
    IslandMap map = level(0.45f);
    for (int i = 0; i < riverCells; ++i) {
        map.RiverMap(Cells[i].first, Cells[i].second) = true;
    }
    RecordingProgress progress;
    SmoothAndCarve(map, progress);
    EXPECT_EQ(map.HeightMap(2, 2), 0x1.999998p-3f);
}

INSTANTIATE_TEST_SUITE_P(smooth_and_carve, CarveCount,
                         ::testing::Combine(::testing::Values(3, 5), testing::Builds),
                         [](const auto& param) {
                             return std::to_string(std::get<0>(param.param)) + "_river_cells_" +
                                    testing::buildName(std::get<1>(param.param));
                         });

class CarveReach : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(CarveReach, counts_river_cells_within_two_on_both_axes) {
    const auto [dx, dy] = GetParam();
    IslandMap map = level(1);
    map.RiverMap(2 + dx, 2 + dy) = true;
    RecordingProgress progress;
    SmoothAndCarve(map, progress);
    const bool inSquare = dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2;
    EXPECT_EQ(map.HeightMap(2, 2), inSquare ? 0.875f : 1.0f);
}

INSTANTIATE_TEST_SUITE_P(smooth_and_carve, CarveReach,
                         ::testing::Values(std::pair{2, 2}, std::pair{-2, -2}, std::pair{2, -2},
                                           std::pair{-2, 2}, std::pair{0, 0}, std::pair{3, 0},
                                           std::pair{0, 3}, std::pair{3, 3}),
                         [](const auto& param) {
                             return testing::offsetName(param.param.first, param.param.second);
                         });

TEST(smooth_and_carve, left_and_upper_neighbours_are_read_after_their_own_update) {
    IslandMap map = level(0);
    map.HeightMap(50, 50) = 8;
    RecordingProgress progress;
    SmoothAndCarve(map, progress);

    // Left of and above the spike, it is still unsmoothed: 8 / 8.
    EXPECT_EQ(map.HeightMap(49, 50), 1.0f);
    EXPECT_EQ(map.HeightMap(50, 49), 1.0f);
    // The spike itself sees those two results: 8 / 2 + (1 + 1) / 8.
    EXPECT_EQ(map.HeightMap(50, 50), 4.25f);
    // To its right and below, the smoothed spike and one smoothed neighbour: (4.25 + 0.125) / 8.
    EXPECT_EQ(map.HeightMap(51, 50), 0.546875f);
    EXPECT_EQ(map.HeightMap(50, 51), 0.546875f);
    EXPECT_EQ(map.HeightMap(51, 51), 0.13671875f);
}

TEST(smooth_and_carve, smooths_in_one_double_expression_rounded_once) {
    // Each neighbour sum rounded to single precision on the way would give another
    // last bit here.
    IslandMap map = level(0);
    map.HeightMap(1, 2) = 0.1f;
    map.HeightMap(3, 2) = 16777216.0f;
    map.HeightMap(2, 1) = 0.3f;
    map.HeightMap(2, 3) = 0.7f;
    map.HeightMap(2, 2) = 1.1f;
    const double expected = 1.1f * 0.5 + ((0.1f + 16777216.0 + 0.3f) + 0.7f) * 0.125;
    RecordingProgress progress;
    SmoothAndCarve(map, progress);
    EXPECT_EQ(map.HeightMap(2, 2), static_cast<float>(expected));
}

TEST(smooth_and_carve, leaves_the_two_outer_rings_and_draws_one_tick_per_column) {
    IslandMap map;
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            map.HeightMap(x, y) = static_cast<float>((x * 7 + y * 13) % 17) - 4;
            map.RiverMap(x, y) = (x + 2 * y) % 5 == 0;
        }
    }
    const IslandMap before = map;
    RecordingProgress progress;
    SmoothAndCarve(map, progress);

    EXPECT_EQ(progress.ticks, testing::tickRun(1, 316, colors::SmoothTick));
    for (int i = 0; i < MapSize; ++i) {
        for (int ring : {0, 1, 318, 319}) {
            ASSERT_EQ(map.HeightMap(ring, i), before.HeightMap(ring, i));
            ASSERT_EQ(map.HeightMap(i, ring), before.HeightMap(i, ring));
        }
    }
    EXPECT_NE(map.HeightMap(100, 100), before.HeightMap(100, 100));
}

}  // namespace
}  // namespace orvalis

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "map/phases.h"
#include "platform/random_source.h"
#include "support/case_names.h"
#include "support/recording_progress.h"
#include "support/scripted_source.h"

namespace orvalis {
namespace {

using testing::OffsetBelowTruncDraws;
using testing::probeDraw;
using testing::RecordingProgress;
using testing::ScriptedSource;
using testing::sourceDraw;

using Cell = std::pair<int, int>;

// All sea, with land of the given height on the given cells.
IslandMap seaWith(const std::vector<Cell>& land, float height = 2) {
    IslandMap map;
    map.HeightMap.fill(-1);
    for (const auto& [x, y] : land) {
        map.HeightMap(x, y) = height;
    }
    return map;
}

// Land of height 2 on the 3 x 3 cells about (100, 100).
IslandMap smallIsland() {
    std::vector<Cell> land;
    for (int x = 99; x <= 101; ++x) {
        for (int y = 99; y <= 101; ++y) {
            land.push_back({x, y});
        }
    }
    return seaWith(land);
}

std::set<Cell> riverCells(const IslandMap& map) {
    std::set<Cell> cells;
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            if (map.RiverMap(x, y)) {
                cells.insert({x, y});
            }
        }
    }
    return cells;
}

// A script for the first attempt: its source, then the probes of its first step.
// Every later draw gives offset 0, so later probes are never taken, and later
// sources land on (164, 164), which the fixtures keep at sea.
ScriptedSource firstWalk(Cell source, const std::vector<Cell>& probes) {
    std::vector<float> draws{sourceDraw(source.first), sourceDraw(source.second)};
    for (const auto& [dx, dy] : probes) {
        draws.push_back(probeDraw(dx));
        draws.push_back(probeDraw(dy));
    }
    return ScriptedSource(draws, probeDraw(0));
}

TEST(trace_rivers, draws_64_ticks_and_two_draws_per_turned_down_attempt) {
    IslandMap map;
    map.HeightMap.fill(1);  // a source at exactly 1 is turned down
    auto random = ScriptedSource::always(0.3f);
    RecordingProgress progress;
    TraceRivers(map, random, progress);

    EXPECT_EQ(progress.ticks, testing::tickRun(1, 64, colors::RiverTick));
    EXPECT_EQ(random.drawCount(), 128u);
    EXPECT_TRUE(riverCells(map).empty());
}

TEST(trace_rivers, constant_draws_put_sources_and_probes_at_the_window_corners) {
    for (const auto& [draw, source, offset] :
         {std::tuple{0.0f, 32, -16}, std::tuple{testing::LargestDraw, 287, 15}}) {
        // One cell of land at the source, so the river steps once, into the sea.
        IslandMap map = seaWith({{source, source}});
        auto random = ScriptedSource::always(draw);
        RecordingProgress progress;
        TraceRivers(map, random, progress);
        EXPECT_EQ(riverCells(map), (std::set<Cell>{{source, source}})) << draw;
        // 64 attempts that each walk one step of ten probes.
        EXPECT_EQ(random.drawCount(), 64u * (2 + 20)) << offset;
    }
}

struct Move {
    Cell direction;
    Cell step;
};

void PrintTo(const Move& value, std::ostream* out) {
    *out << "towards (" << value.direction.first << ", " << value.direction.second << ")";
}

class MoveRule : public ::testing::TestWithParam<Move> {};

TEST_P(MoveRule, steps_to_the_neighbour_nearest_the_direction) {
    const auto [direction, step] = GetParam();
    IslandMap map = smallIsland();
    // The one probe that counts lands in the sea, lower than any land.
    auto random = firstWalk({100, 100}, {direction});
    RecordingProgress progress;
    TraceRivers(map, random, progress);

    // The walk goes on in the same direction until it leaves the island; the sea
    // cell where it ends is not marked.
    std::set<Cell> expected{{100, 100}};
    for (int x = 100 + step.first, y = 100 + step.second; map.HeightMap(x, y) > 0;
         x += step.first, y += step.second) {
        expected.insert({x, y});
    }
    EXPECT_EQ(riverCells(map), expected);
    EXPECT_EQ(expected.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(trace_rivers, MoveRule,
                         ::testing::Values(Move{.direction = {5, 12}, .step = {1, 1}},
                                           Move{.direction = {2, 5}, .step = {0, 1}},
                                           Move{.direction = {-16, 0}, .step = {-1, 0}},
                                           Move{.direction = {-16, -16}, .step = {-1, -1}},
                                           Move{.direction = {15, -1}, .step = {1, 0}},
                                           Move{.direction = {-5, 12}, .step = {-1, 1}},
                                           Move{.direction = {12, -5}, .step = {1, -1}},
                                           Move{.direction = {0, -3}, .step = {0, -1}}),
                         [](const auto& param) {
                             return "towards_" + testing::numberName(param.param.direction.first) +
                                    "_" + testing::numberName(param.param.direction.second);
                         });

TEST(trace_rivers, the_first_of_equally_low_probes_sets_the_direction) {
    for (const auto& [probes, step] : {std::pair{std::vector<Cell>{{5, 0}, {0, 5}}, Cell{1, 0}},
                                       std::pair{std::vector<Cell>{{0, 5}, {5, 0}}, Cell{0, 1}}}) {
        IslandMap map = smallIsland();
        auto random = firstWalk({100, 100}, probes);
        RecordingProgress progress;
        TraceRivers(map, random, progress);
        EXPECT_TRUE(map.RiverMap(100 + step.first, 100 + step.second));
        EXPECT_EQ(riverCells(map).size(), 2u);
    }
}

TEST(trace_rivers, heads_for_the_lowest_probe_even_uphill_and_never_its_own_cell) {
    // The river's own cell is the lowest of all; the probes around it lie higher.
    IslandMap map = smallIsland();
    map.HeightMap(100, 100) = 1.5f;
    map.HeightMap(103, 100) = 3;
    map.HeightMap(100, 104) = 2.5f;
    map.HeightMap(98, 100) = 2.8f;
    auto random = firstWalk({100, 100}, {{0, 0}, {3, 0}, {0, 4}, {0, 0}, {-2, 0}});
    RecordingProgress progress;
    TraceRivers(map, random, progress);
    EXPECT_EQ(riverCells(map), (std::set<Cell>{{100, 100}, {100, 101}}));
}

TEST(trace_rivers, a_walk_that_never_finds_a_direction_stays_for_all_321_steps) {
    // Every probe lands on the river's own cell, so no probe is ever taken and the
    // direction stays (0, 0): the river stays where it is, step after step.
    IslandMap map = smallIsland();
    auto random = firstWalk({100, 100}, {});
    RecordingProgress progress;
    TraceRivers(map, random, progress);
    EXPECT_EQ(riverCells(map), (std::set<Cell>{{100, 100}}));
    EXPECT_EQ(random.drawCount(), 2 + 321u * 20 + 63u * 2);
}

TEST(trace_rivers, probes_past_the_edge_are_drawn_but_never_read) {
    // A causeway of land from x = 2 to x = 32 on row 100. The river walks west
    // along it while every probe reaches 16 cells further west, past the edge
    // once the river is below x = 16.
    std::vector<Cell> land;
    for (int x = 2; x <= 32; ++x) {
        land.push_back({x, 100});
    }
    IslandMap map = seaWith(land);
    std::vector<float> draws{sourceDraw(32), sourceDraw(100)};
    for (int probe = 0; probe < 31 * 10; ++probe) {
        draws.push_back(probeDraw(-16));
        draws.push_back(probeDraw(0));
    }
    auto random = ScriptedSource(draws, probeDraw(0));
    RecordingProgress progress;
    TraceRivers(map, random, progress);

    EXPECT_EQ(riverCells(map), std::set<Cell>(land.begin(), land.end()));
    EXPECT_EQ(random.drawCount(), 2 + 31u * 20 + 63u * 2);
}

TEST(trace_rivers, the_direction_carries_over_from_one_attempt_to_the_next) {
    // The first walk takes direction (1, 0); the second one, from (140, 140), has
    // only probes on its own cell and so keeps moving east.
    std::vector<Cell> land{{100, 100}, {140, 140}, {141, 140}};
    IslandMap map = seaWith(land);
    std::vector<float> draws{sourceDraw(100), sourceDraw(100), probeDraw(1), probeDraw(0)};
    draws.resize(2 + 20, probeDraw(0));
    draws.push_back(sourceDraw(140));
    draws.push_back(sourceDraw(140));
    ScriptedSource random(draws, probeDraw(0));
    RecordingProgress progress;
    TraceRivers(map, random, progress);
    EXPECT_EQ(riverCells(map), std::set<Cell>(land.begin(), land.end()));
}

// The walk of a real RandomSource works a draw r into a probe offset as
// trunc(32 r) - 16 where 32 r is not whole, and by the rule itself where it is, and
// takes every offset to lie from -16 to 15. Over every draw such a source can give,
// the first is the rule's offset, on a whole 32 r the rule's double products come to
// one less at exactly the eight draws listed, and every offset is in that range.
TEST(trace_rivers, every_draw_off_the_multiples_of_1_32_has_offset_trunc_32r_less_16) {
    const std::set<float>& below = OffsetBelowTruncDraws;
    std::vector<float> wrong;
    std::set<float> wholeAndBelow;
    for (std::uint32_t k = 0; k < (1u << 24); ++k) {
        const float r = RandomSource::toUnit(k << 8);
        const int rule = static_cast<int>(std::floor((r * 0.1 - 0.05) * MapSize));
        const float scaled = r * 32;
        const int shortcut = static_cast<int>(scaled) - 16;
        if (rule < -16 || rule > 15) {
            wrong.push_back(r);
        } else if (scaled != std::trunc(scaled)) {
            if (rule != shortcut) {
                wrong.push_back(r);
            }
        } else if (rule == shortcut - 1) {
            wholeAndBelow.insert(r);
        } else if (rule != shortcut) {
            wrong.push_back(r);
        }
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " draws, the first " << wrong.front();
    EXPECT_EQ(wholeAndBelow, below);
}

}  // namespace
}  // namespace orvalis

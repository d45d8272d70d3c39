#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "render/render.h"
#include "support/builds.h"
#include "support/column_watcher.h"
#include "support/recording_progress.h"

namespace orvalis {
namespace {

using testing::ColumnWatcher;
using testing::tickRun;

// The view's own background: not white, so a renderer that clears to a fixed colour
// instead of the surface's shows.
constexpr Color Background{0x00123456};
// What the surface holds before the call: the clear must remove all of it.
constexpr Color Dirty{0x00010203};

// One character per pixel: '.' background, 'g' grey land, 'w' white, '#' black.
char glyph(Color color) {
    if (color == Background) {
        return '.';
    }
    if (color == colors::MonoLand) {
        return 'g';
    }
    if (color == colors::MonoEnclosed) {
        return 'w';
    }
    if (color == colors::MonoInk) {
        return '#';
    }
    return '?';
}

std::vector<std::string> window(const Surface& picture, int left, int top, int width, int height) {
    std::vector<std::string> rows;
    for (int y = top; y < top + height; ++y) {
        std::string row;
        for (int x = left; x < left + width; ++x) {
            row += glyph(picture.pixel(x, y));
        }
        rows.push_back(row);
    }
    return rows;
}

Surface drawMono(const IslandMap& map) {
    Surface picture2(Dirty);
    picture2.setBackground(Background);
    NoProgress progress;
    DrawMonoMap(map, picture2, progress);
    return picture2;
}

void setRivers(IslandMap& map, int x0, int y0, int x1, int y1) {
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            map.RiverMap(x, y) = true;
        }
    }
}

void setLand(IslandMap& map, int x0, int y0, int x1, int y1) {
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            map.HeightMap(x, y) = 1.5f;
        }
    }
}

// Grids start as sea at height 0 exactly, which is sea. Away from the window a
// fixture on all-land expects grey over the drawn area and background on the two
// outer rings; one on sea expects background everywhere.
enum class Ground { AllLand, Sea };

struct Fixture {
    const char* name;
    Ground ground;
    std::function<void(IslandMap&)> build;
    int left;
    int top;
    std::vector<std::string> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Fixture& value, std::ostream* out) {
    *out << value.name;
}

class MonoFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(MonoFixture, draws_the_window_and_nothing_else) {
    const Fixture& fixture = GetParam();
    IslandMap map;
    if (fixture.ground == Ground::AllLand) {
        map.HeightMap.fill(2);
    }
    fixture.build(map);
    const Surface picture = drawMono(map);

    const int width = static_cast<int>(fixture.expected.front().size());
    const int height = static_cast<int>(fixture.expected.size());
    EXPECT_EQ(window(picture, fixture.left, fixture.top, width, height), fixture.expected);

    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            const bool inWindow = x >= fixture.left && x < fixture.left + width &&
                                  y >= fixture.top && y < fixture.top + height;
            const bool drawn = x >= 2 && x <= 317 && y >= 2 && y <= 317;
            if (inWindow) {
                continue;
            }
            const char expected = fixture.ground == Ground::AllLand && drawn ? 'g' : '.';
            ASSERT_EQ(glyph(picture.pixel(x, y)), expected) << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    draw_mono_map, MonoFixture,
    ::testing::Values(
        // Nine black pixels, apex up, base on the peak's row; the row below stays grey.
        Fixture{.name = "one_peak",
                .ground = Ground::AllLand,
                .build = [](IslandMap& map) { map.PeakMap(120, 120) = true; },
                .left = 117,
                .top = 117,
                .expected = {"ggggggg",  //
                             "ggg#ggg",  //
                             "gg###gg",  //
                             "g#####g",  //
                             "ggggggg"}},
        Fixture{.name = "straight_river_one_cell_wide",
                .ground = Ground::AllLand,
                .build = [](IslandMap& map) { setRivers(map, 60, 40, 60, 46); },
                .left = 58,
                .top = 39,
                .expected = {"ggggg", "gg#gg", "gg#gg", "gg#gg", "gg#gg", "gg#gg", "gg#gg", "gg#gg",
                             "ggggg"}},
        Fixture{.name = "crossing_rivers_white_crossing",
                .ground = Ground::AllLand,
                .build =
                    [](IslandMap& map) {
                        setRivers(map, 60, 41, 60, 47);
                        setRivers(map, 57, 44, 63, 44);
                    },
                .left = 56,
                .top = 40,
                .expected = {"ggggggggg",  //
                             "gggg#gggg",  //
                             "gggg#gggg",  //
                             "gggg#gggg",  //
                             "g###w###g",  //
                             "gggg#gggg",  //
                             "gggg#gggg",  //
                             "gggg#gggg",  //
                             "ggggggggg"}},
        Fixture{.name = "river_band_three_wide_white_middle",
                .ground = Ground::AllLand,
                .build = [](IslandMap& map) { setRivers(map, 20, 80, 26, 82); },
                .left = 18,
                .top = 79,
                .expected = {"ggggggggggg",  //
                             "gg#######gg",  //
                             "gg#wwwww#gg",  //
                             "gg#######gg",  //
                             "ggggggggggg"}},
        // The middle cell is no river cell, yet white.
        Fixture{.name = "land_cell_enclosed_by_rivers",
                .ground = Ground::AllLand,
                .build =
                    [](IslandMap& map) {
                        map.RiverMap(151, 150) = true;
                        map.RiverMap(149, 150) = true;
                        map.RiverMap(150, 151) = true;
                        map.RiverMap(150, 149) = true;
                    },
                .left = 148,
                .top = 148,
                .expected = {"ggggg",  //
                             "gg#gg",  //
                             "g#w#g",  //
                             "gg#gg",  //
                             "ggggg"}},
        // The coast lies on the sea cells beside land; a corner is not beside. River
        // flags on sea change nothing.
        Fixture{.name = "sea_touching_land_only_at_a_corner",
                .ground = Ground::Sea,
                .build =
                    [](IslandMap& map) {
                        setLand(map, 100, 100, 100, 100);
                        map.RiverMap(101, 101) = true;
                        map.RiverMap(101, 100) = true;
                    },
                .left = 98,
                .top = 98,
                .expected = {".....",  //
                             "..#..",  //
                             ".#g#.",  //
                             "..#..",  //
                             "....."}},
        // Land in columns 0 and 1 is never drawn, but the sea at x = 2 still sees it.
        Fixture{.name = "sea_at_x_2_beside_land_at_x_1",
                .ground = Ground::Sea,
                .build = [](IslandMap& map) { setLand(map, 0, 100, 1, 104); },
                .left = 0,
                .top = 98,
                .expected = {".....", ".....", "..#..", "..#..", "..#..", "..#..", "..#..", ".....",
                             "....."}},
        // Peaks on sea and rivers on sea draw nothing without land.
        Fixture{.name = "no_land_at_all",
                .ground = Ground::Sea,
                .build =
                    [](IslandMap& map) {
                        map.HeightMap.fill(-3);
                        map.PeakMap(50, 50) = true;
                        setRivers(map, 10, 10, 30, 30);
                    },
                .left = 50,
                .top = 48,
                .expected = {"...", "...", "..."}}),
    [](const ::testing::TestParamInfo<Fixture>& param) { return std::string(param.param.name); });

TEST(draw_mono_map, a_marker_cell_in_the_sea_is_black_only_as_coast) {
    IslandMap map;
    setLand(map, 100, 100, 140, 140);
    map.PeakMap(100, 120) = true;  // on the block's west edge
    const Surface picture = drawMono(map);
    // x from 96, y from 117: columns 96 to 98 sea, 99 the coast, 100 on land.
    EXPECT_EQ(window(picture, 96, 117, 8, 5), (std::vector<std::string>{
                                                  "...#gggg",  //
                                                  "...##ggg",  //
                                                  "...###gg",  //
                                                  "...####g",  //
                                                  "...#gggg",  //
                                              }));
}

// A peak's marker reaches two columns to each side and two rows up; at the edge of
// the drawn area those places are read from the outer rings like any other cell.
TEST(draw_mono_map, a_peak_outside_the_drawn_area_marks_inside_it) {
    IslandMap map;
    map.HeightMap.fill(2);
    map.PeakMap(0, 3) = true;
    const Surface picture = drawMono(map);
    EXPECT_EQ(window(picture, 0, 0, 4, 5), (std::vector<std::string>{
                                               "....",  //
                                               "....",  //
                                               "..gg",  //
                                               "..#g",  //
                                               "..gg",  //
                                           }));
}

// On every build: each paints in blocks of columns, in its own way.
class draw_mono_map_ticks : public ::testing::TestWithParam<simd::Build> {};

TEST_P(draw_mono_map_ticks, ticks_columns_1_to_316_in_pale_yellow_before_painting_each_column) {
    ORVALIS_ON_BUILD(GetParam());
    IslandMap map;
    map.HeightMap.fill(2);
    Surface picture2(Dirty);
    picture2.setBackground(Background);
    ColumnWatcher progress(picture2, 1, {Dirty, Background});
    DrawMonoMap(map, picture2, progress);
    EXPECT_EQ(progress.ticks, tickRun(1, 316, colors::MonoTick));
    EXPECT_TRUE(progress.misplaced.empty());
}

INSTANTIATE_TEST_SUITE_P(draw_mono_map, draw_mono_map_ticks, testing::Builds,
                         [](const auto& param) { return buildName(param.param); });

}  // namespace
}  // namespace orvalis

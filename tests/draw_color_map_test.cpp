#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "make_map/make_map.h"
#include "render/render.h"
#include "support/builds.h"
#include "support/column_watcher.h"
#include "support/recording_progress.h"

namespace orvalis {
namespace {

using testing::ColumnWatcher;
using testing::tickRun;

// Not a colour the map uses: whatever keeps it was never painted.
constexpr Color Dirty{0x00010203};

struct Band {
    const char* name;
    float height;
    bool river;
    Color expected;
};

float above(float value) {
    return std::nextafter(value, std::numeric_limits<float>::infinity());
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Band& value, std::ostream* out) {
    *out << value.name;
}

// On every build: each works the colours out in its own way.
class ColorRule : public ::testing::TestWithParam<std::tuple<Band, simd::Build>> {};

// Every cell of the grid holds the case, so the whole picture, corners and edges
// included, must come out in one colour over a surface that starts dirty.
TEST_P(ColorRule, paints_every_pixel_of_a_uniform_grid_in_its_band) {
    const auto& [band, build] = GetParam();
    ORVALIS_ON_BUILD(build);
    IslandMap map;
    map.HeightMap.fill(band.height);
    map.RiverMap.fill(band.river);
    map.PeakMap.fill(true);  // not read
    Surface picture1(Dirty);
    NoProgress progress;
    DrawColorMap(map, picture1, progress);
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            ASSERT_EQ(picture1.pixel(x, y), band.expected) << x << ", " << y;
        }
    }
}

const Band Bands[] = {
    Band{.name = "above_5", .height = above(5), .river = false, .expected = colors::HeightAbove5},
    Band{.name = "exactly_5", .height = 5, .river = false, .expected = colors::HeightAbove4},
    Band{.name = "exactly_4", .height = 4, .river = false, .expected = colors::HeightAbove3},
    Band{.name = "exactly_3", .height = 3, .river = false, .expected = colors::HeightAbove2},
    Band{.name = "exactly_2", .height = 2, .river = false, .expected = colors::HeightAbove1},
    Band{.name = "above_1", .height = above(1), .river = false, .expected = colors::HeightAbove1},
    Band{.name = "exactly_1", .height = 1, .river = false, .expected = colors::HeightAbove0},
    Band{
        .name = "least_land", .height = above(0), .river = false, .expected = colors::HeightAbove0},
    Band{.name = "exactly_0", .height = 0, .river = false, .expected = colors::ShallowSea},
    Band{.name = "negative_zero", .height = -0.0f, .river = false, .expected = colors::ShallowSea},
    Band{.name = "above_minus_1",
         .height = above(-1),
         .river = false,
         .expected = colors::ShallowSea},
    Band{.name = "exactly_minus_1", .height = -1, .river = false, .expected = colors::DeepSea},
    Band{.name = "infinity",
         .height = std::numeric_limits<float>::infinity(),
         .river = false,
         .expected = colors::HeightAbove5},
    Band{.name = "minus_infinity",
         .height = -std::numeric_limits<float>::infinity(),
         .river = false,
         .expected = colors::DeepSea},
    Band{.name = "nan_is_above_no_floor",
         .height = std::numeric_limits<float>::quiet_NaN(),
         .river = false,
         .expected = colors::DeepSea},
    Band{.name = "river_on_a_summit", .height = 40, .river = true, .expected = colors::River},
    Band{.name = "river_in_the_deep_sea", .height = -30, .river = true, .expected = colors::River},
};

INSTANTIATE_TEST_SUITE_P(draw_color_map, ColorRule,
                         ::testing::Combine(::testing::ValuesIn(Bands), testing::Builds),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    buildName(std::get<1>(param.param));
                         });

TEST(draw_color_map, cell_x_y_is_pixel_x_y) {
    IslandMap map;
    map.HeightMap.fill(-5);
    map.HeightMap(3, 200) = 4.5f;
    map.RiverMap(319, 0) = true;
    Surface picture1(Dirty);
    NoProgress progress;
    DrawColorMap(map, picture1, progress);
    EXPECT_EQ(picture1.pixel(3, 200), colors::HeightAbove4);
    EXPECT_EQ(picture1.pixel(200, 3), colors::DeepSea);
    EXPECT_EQ(picture1.pixel(319, 0), colors::River);
    EXPECT_EQ(picture1.pixel(0, 319), colors::DeepSea);
}

TEST(draw_color_map, a_new_map_leaves_nothing_of_the_previous_picture) {
    IslandMap first;
    first.HeightMap.fill(6);
    first.RiverMap(10, 10) = true;
    IslandMap second;
    second.HeightMap.fill(0.5f);
    NoProgress progress;

    Surface reused(Dirty);
    DrawColorMap(first, reused, progress);
    DrawColorMap(second, reused, progress);
    Surface fresh(Dirty);
    DrawColorMap(second, fresh, progress);
    EXPECT_EQ(reused.pixels().size(), fresh.pixels().size());
    EXPECT_TRUE(std::equal(reused.pixels().begin(), reused.pixels().end(), fresh.pixels().begin()));
}

// On every build: each paints in blocks of columns, in its own way.
class draw_color_map_ticks : public ::testing::TestWithParam<simd::Build> {};

TEST_P(draw_color_map_ticks, ticks_every_column_in_the_window_background_before_painting_it) {
    ORVALIS_ON_BUILD(GetParam());
    IslandMap map;
    map.HeightMap.fill(2.5f);
    Surface picture1(Dirty);
    ColumnWatcher progress(picture1, 0, {Dirty});
    DrawColorMap(map, picture1, progress);
    EXPECT_EQ(progress.ticks, tickRun(0, 319, colors::WindowBackground));
    EXPECT_TRUE(progress.misplaced.empty());
}

INSTANTIATE_TEST_SUITE_P(draw_color_map, draw_color_map_ticks, testing::Builds,
                         [](const auto& param) { return buildName(param.param); });

// The strip as the window shows it: each column keeps the colour of its last tick.
class StripModel : public ProgressSink {
public:
    StripModel() { columns.fill(Dirty); }
    void DrawTick(int x, Color color) override { columns.at(static_cast<std::size_t>(x)) = color; }

    std::array<Color, MapSize> columns;
};

TEST(draw_color_map, leaves_the_strip_blank_when_a_run_ends) {
    IslandMap map;
    RandomSource random(5);
    StripModel strip;
    Surface picture1;
    Surface picture2;
    MakeMap(map, random, strip, picture1, picture2);
    for (int x = 0; x < MapSize; ++x) {
        EXPECT_EQ(strip.columns[static_cast<std::size_t>(x)], colors::WindowBackground) << x;
    }
}

}  // namespace
}  // namespace orvalis

#include "output/terrain_materials.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "make_map/make_map.h"
#include "output/height_export.h"
#include "platform/color.h"

namespace orvalis {
namespace {

struct MadeMap {
    IslandMap map;
    Surface color;
};

// A real island, with its coast, rivers and peaks, and its colour map.
const MadeMap& island() {
    static const MadeMap made = [] {
        MadeMap result;
        RandomSource random(7);
        NoProgress progress;
        Surface mono;
        MakeMap(result.map, random, progress, result.color, mono);
        return result;
    }();
    return made;
}

double positionOf(int i, int size) {
    return static_cast<double>(i) * (MapSize - 1) / (size - 1);
}

QImage readPng(QByteArray bytes) {
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

TEST(terrain_materials, land_at_the_grid_size_is_the_grid_land_cell_for_cell) {
    const MaskSamples land = landMask(resampleHeights(island().map.HeightMap, MapSize));
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            ASSERT_EQ(land.at(x, y), island().map.HeightMap(x, y) > 0 ? 255 : 0) << x << ", " << y;
        }
    }
}

// One river cell, and two joined corner to corner, at 639 samples, where samples lie half
// a cell apart and every other one is on a cell: the disc is full at its cell, fades over
// one sample at its edge, and the sweep between the diagonal pair leaves no gap.
TEST(terrain_materials, a_river_cell_is_a_disc_with_a_one_sample_edge) {
    Grid<bool> rivers;
    rivers(100, 100) = true;
    rivers(200, 200) = true;
    rivers(201, 201) = true;
    const MaskSamples one = riverCoverage(rivers, 639, 1);
    const MaskSamples wide = riverCoverage(rivers, 639, 3);
    struct Sample {
        int i, j;
        int width1, width3;
    };
    // Coverage = clamp((width / 2 - distance) / 0.5 + 0.5, 0, 1), times 255 rounded.
    // Cell (x, y) is sample (2x, 2y).
    for (const Sample s : std::initializer_list<Sample>{
             {200, 200, 255, 255},  // on the lone cell
             {201, 200, 128, 255},  // half a cell east: on the edge of the narrow disc
             {201, 201, 22, 255},   // half a cell diagonally: 0.707 away
             {202, 200, 0, 255},    // a cell east
             {203, 200, 0, 128},    // 1.5 cells east: on the edge of the wide disc
             {204, 200, 0, 0},      // 2 cells east
             {401, 401, 255, 255},  // halfway between the joined cells
             {402, 402, 255, 255},  // on the second of them
             {402, 400, 22, 255},   // a cell from each, 0.707 from the join
         }) {
        EXPECT_EQ(one.at(s.i, s.j), s.width1) << s.i << ", " << s.j;
        EXPECT_EQ(wide.at(s.i, s.j), s.width3) << s.i << ", " << s.j;
    }
}

TEST(terrain_materials, rivers_keep_the_cells_at_the_grid_size) {
    const MaskSamples rivers = riverCoverage(island().map.RiverMap, MapSize, 4);
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            ASSERT_EQ(rivers.at(x, y), island().map.RiverMap(x, y) ? 255 : 0) << x << ", " << y;
        }
    }
}

struct RiverCase {
    int size;
    double width;
};

class river_coverage : public ::testing::TestWithParam<RiverCase> {};

// On a real map: full at and around every river cell, nothing beyond the reach of the
// discs and the joins between them, and an antialiased edge between.
TEST_P(river_coverage, full_on_river_cells_and_none_far_from_them) {
    const auto [size, width] = GetParam();
    const Grid<bool>& flags = island().map.RiverMap;
    const MaskSamples rivers = riverCoverage(flags, size, width);
    const double spacing = static_cast<double>(MapSize - 1) / (size - 1);
    // A point on a join is at most half a diagonal from one of its cells.
    const double reach = width / 2 + spacing / 2 + std::sqrt(0.5);
    const int window = static_cast<int>(std::ceil(reach));
    int edge = 0;
    int full = 0;
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const double px = positionOf(i, size);
            const double py = positionOf(j, size);
            // The nearest river cell, looked for among those that could reach.
            double nearest = std::numeric_limits<double>::infinity();
            const int cx = static_cast<int>(px);
            const int cy = static_cast<int>(py);
            for (int y = std::max(0, cy - window); y <= std::min(MapSize - 1, cy + window + 1);
                 ++y) {
                for (int x = std::max(0, cx - window); x <= std::min(MapSize - 1, cx + window + 1);
                     ++x) {
                    if (flags(x, y)) {
                        nearest = std::min(nearest, std::hypot(px - x, py - y));
                    }
                }
            }
            const int value = rivers.at(i, j);
            // A river cell's centre, and all within its disc's full part.
            if (nearest <= width / 2 - spacing / 2) {
                ASSERT_EQ(value, 255) << i << ", " << j;
                ++full;
            } else if (nearest > reach) {
                ASSERT_EQ(value, 0) << i << ", " << j;
            }
            edge += value != 0 && value != 255;
        }
    }
    EXPECT_GT(full, 0);
    EXPECT_GT(edge, 0);
}

// 639 and 1277 put a sample on every cell (2 and 4 samples a cell); 1025 does not.
INSTANTIATE_TEST_SUITE_P(sizes, river_coverage,
                         ::testing::Values(RiverCase{639, 1}, RiverCase{1277, 1},
                                           RiverCase{1277, 2.5}, RiverCase{1025, 1}));

TEST(terrain_materials, band_weights_ease_across_each_edge_and_sum_to_one) {
    struct Case {
        double height;
        std::array<double, SplatBandCount> weights;
    };
    // The smooth step 3t^2 - 2t^3 over [edge - 1/8, edge + 1/8]: at t = 1/4 it is 5/32.
    for (const Case& c : std::initializer_list<Case>{
             {-7, {1, 0, 0, 0, 0, 0, 0, 0}},
             {-1.125, {1, 0, 0, 0, 0, 0, 0, 0}},
             {-1.0625, {27.0 / 32, 5.0 / 32, 0, 0, 0, 0, 0, 0}},
             {-1, {0.5, 0.5, 0, 0, 0, 0, 0, 0}},
             {-0.5, {0, 1, 0, 0, 0, 0, 0, 0}},
             {0, {0, 0.5, 0.5, 0, 0, 0, 0, 0}},
             {0.5, {0, 0, 1, 0, 0, 0, 0, 0}},
             {1.0625, {0, 0, 5.0 / 32, 27.0 / 32, 0, 0, 0, 0}},
             {3.5, {0, 0, 0, 0, 0, 1, 0, 0}},
             {5, {0, 0, 0, 0, 0, 0, 0.5, 0.5}},
             {5.125, {0, 0, 0, 0, 0, 0, 0, 1}},
             {9, {0, 0, 0, 0, 0, 0, 0, 1}},
         }) {
        const auto weights = bandWeights(c.height);
        for (std::size_t band = 0; band < SplatBandCount; ++band) {
            EXPECT_DOUBLE_EQ(weights[band], c.weights[band]) << c.height << ", band " << band;
        }
    }
}

TEST(terrain_materials, splat_bytes_sum_to_255_and_ties_go_to_the_lower_band) {
    using Bytes = std::array<std::uint8_t, SplatBandCount>;
    struct Case {
        std::array<double, SplatBandCount> weights;
        Bytes bytes;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{1, 0, 0, 0, 0, 0, 0, 0}, {255, 0, 0, 0, 0, 0, 0, 0}},
             {{0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 255}},
             // 127.5 each: one left over, to the lower.
             {{0, 0.5, 0.5, 0, 0, 0, 0, 0}, {0, 128, 127, 0, 0, 0, 0, 0}},
             // 85 each, exactly.
             {{1.0 / 3, 1.0 / 3, 1.0 / 3, 0, 0, 0, 0, 0}, {85, 85, 85, 0, 0, 0, 0, 0}},
             // 0.1 * 255 = 25.5, 0.9 * 255 = 229.5: the one left over goes to the first.
             {{0, 0, 0, 0, 0, 0, 0.1, 0.9}, {0, 0, 0, 0, 0, 0, 26, 229}},
             // 63.75 four times: three left over, to the three lowest.
             {{0.25, 0.25, 0.25, 0.25, 0, 0, 0, 0}, {64, 64, 64, 63, 0, 0, 0, 0}},
         }) {
        EXPECT_EQ(splatBytes(c.weights), c.bytes);
    }
}

// Which band of the colour map each colour is: rivers are the shallow sea's.
int bandOfColor(Color color) {
    constexpr std::array<Color, SplatBandCount> Bands{
        colors::DeepSea,      colors::ShallowSea,   colors::HeightAbove0, colors::HeightAbove1,
        colors::HeightAbove2, colors::HeightAbove3, colors::HeightAbove4, colors::HeightAbove5};
    for (std::size_t band = 0; band < Bands.size(); ++band) {
        if (Bands[band].value == color.value) {
            return static_cast<int>(band);
        }
    }
    return -1;
}

std::array<std::uint8_t, SplatBandCount> channelsAt(
    const std::array<SplatSamples, SplatFileCount>& splat, int i, int j) {
    std::array<std::uint8_t, SplatBandCount> channels{};
    for (std::size_t f = 0; f < SplatFileCount; ++f) {
        std::copy_n(splat[f].at(i, j).begin(), 4, channels.begin() + 4 * f);
    }
    return channels;
}

// At the grid's size, every sample away from a band's edge is all in the band that the
// colour map paints its cell in, rivers included.
TEST(terrain_materials, splat_follows_the_colour_bands_at_the_grid_size) {
    const IslandMap& map = island().map;
    const HeightSamples heights = resampleHeights(map.HeightMap, MapSize);
    const auto splat = splatMaps(heights, riverCoverage(map.RiverMap, MapSize, 1));
    int checked = 0;
    int blended = 0;
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            const auto channels = channelsAt(splat, x, y);
            const float h = map.HeightMap(x, y);
            bool nearEdge = false;
            for (int edge = -1; edge <= 5; ++edge) {
                nearEdge = nearEdge || std::abs(h - edge) < SplatBlend;
            }
            if (nearEdge && !map.RiverMap(x, y)) {
                blended += std::count(channels.begin(), channels.end(), 255) == 0;
                continue;
            }
            std::array<std::uint8_t, SplatBandCount> expected{};
            expected[static_cast<std::size_t>(bandOfColor(island().color.pixel(x, y)))] = 255;
            ASSERT_EQ(channels, expected) << x << ", " << y << ": " << h;
            ++checked;
        }
    }
    EXPECT_GT(checked, MapSize * MapSize / 2);
    EXPECT_GT(blended, 0);
}

// Each sample's channels are its band weights, eased and rounded, the river's share
// given to the shallow sea: at the edges of the blends, just inside and outside them,
// at the bands' edges, and at heights spread over every band.
TEST(terrain_materials, a_splat_sample_is_its_rounded_band_weights) {
    std::vector<float> heights;
    for (int edge = -1; edge <= 5; ++edge) {
        for (const double offset : {-0.5, -0.125, -0.0625, 0.0, 0.0625, 0.125, 0.5}) {
            const auto at = static_cast<float>(edge + offset);
            heights.insert(heights.end(),
                           {std::nextafter(at, -100.0f), at, std::nextafter(at, 100.0f)});
        }
    }
    for (int n = 0; n < 200; ++n) {
        heights.push_back(-8.0f + 16.0f * static_cast<float>(n) / 199);
    }
    heights.push_back(std::numeric_limits<float>::quiet_NaN());
    const int size = static_cast<int>(std::ceil(std::sqrt(heights.size())));
    heights.resize(static_cast<std::size_t>(size) * size, 2.5f);
    const HeightSamples samples{size, heights};
    for (const std::uint8_t river : {0, 1, 100, 255}) {
        SCOPED_TRACE(static_cast<int>(river));
        const MaskSamples rivers{size, std::vector<std::uint8_t>(heights.size(), river)};
        const auto splat = splatMaps(samples, rivers);
        for (int j = 0; j < size; ++j) {
            for (int i = 0; i < size; ++i) {
                auto weights = bandWeights(samples.at(i, j));
                for (double& weight : weights) {
                    weight *= 1 - river / 255.0;
                }
                weights[1] += river / 255.0;
                ASSERT_EQ(channelsAt(splat, i, j), splatBytes(weights)) << samples.at(i, j);
            }
        }
    }
}

class splat_size : public ::testing::TestWithParam<int> {};

TEST_P(splat_size, weights_sum_to_255_in_every_sample) {
    const int size = GetParam();
    const IslandMap& map = island().map;
    const auto splat =
        splatMaps(resampleHeights(map.HeightMap, size), riverCoverage(map.RiverMap, size, 2));
    std::array<bool, SplatBandCount> used{};
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const auto channels = channelsAt(splat, i, j);
            int sum = 0;
            for (std::size_t band = 0; band < SplatBandCount; ++band) {
                sum += channels[band];
                used[band] = used[band] || channels[band] != 0;
            }
            ASSERT_EQ(sum, 255) << i << ", " << j;
        }
    }
    // The island reaches from the deep sea to above 5, so every band is painted where
    // there are samples enough to find them.
    if (size >= 129) {
        EXPECT_EQ(std::count(used.begin(), used.end(), true), SplatBandCount);
    }
}

INSTANTIATE_TEST_SUITE_P(sizes, splat_size, ::testing::Values(2, 129, 320, 1025));

// Every byte as stored, the fourth channel too, and the other three where it is 0.
TEST(terrain_materials, a_splat_file_is_an_rgba_png_of_the_weights) {
    SplatSamples splat{5, {}};
    for (int n = 0; n < 25; ++n) {
        const auto v = static_cast<std::uint8_t>(n * 10);
        splat.samples.push_back({v, static_cast<std::uint8_t>(255 - v),
                                 static_cast<std::uint8_t>(n % 3 * 100),
                                 static_cast<std::uint8_t>(n % 2 == 0 ? 0 : v)});
    }
    const QImage image = readPng(encodeSplat(splat));
    ASSERT_EQ(image.size(), QSize(5, 5));
    ASSERT_TRUE(image.hasAlphaChannel());
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 5; ++i) {
            const auto* pixel = rgba.constScanLine(j) + 4 * i;
            EXPECT_EQ((std::array{pixel[0], pixel[1], pixel[2], pixel[3]}), splat.at(i, j))
                << i << ", " << j;
        }
    }
}

std::array<std::uint8_t, 3> encodedNormal(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    const auto byte = [](double c) {
        return static_cast<std::uint8_t>(std::floor(c * 127 + 128.5));
    };
    return {byte(x / length), byte(y / length), byte(z / length)};
}

HeightSamples plane(int size, const std::function<double(int, int)>& height) {
    HeightSamples samples{size, std::vector<float>(static_cast<std::size_t>(size) * size)};
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            samples.samples[static_cast<std::size_t>(j) * size + i] =
                static_cast<float>(height(i, j));
        }
    }
    return samples;
}

struct PlaneCase {
    const char* name;
    // Rise per sample towards the east (i) and towards the south (j).
    double east, south;
    double heightScale;
    NormalConvention convention;
    // The normal, x east and y the convention's way.
    double nx, ny;
};

class normal_plane : public ::testing::TestWithParam<PlaneCase> {};

// Samples 319 / 10 grid cells (world units) apart: a rise of r a sample is a slope of
// r * scale / 31.9, and the normal is (-slope east, -slope north, 1) made unit, its y
// turned round for DirectX. Edges included, as the one-sided slope of a plane is its slope.
TEST_P(normal_plane, is_the_analytic_normal) {
    const PlaneCase& c = GetParam();
    constexpr int Size = 11;
    const double spacing = 31.9;
    const HeightSamples heights =
        plane(Size, [&](int i, int j) { return c.east * i + c.south * j; });
    const NormalSamples normals = normalMap(heights, c.heightScale, c.convention);
    const auto expected = encodedNormal(c.nx, c.ny, spacing);
    for (int j = 0; j < Size; ++j) {
        for (int i = 0; i < Size; ++i) {
            ASSERT_EQ(normals.at(i, j), expected) << i << ", " << j;
        }
    }
}

// Scaled by the spacing, so (nx, ny, 31.9) is the normal before it is made unit length.
INSTANTIATE_TEST_SUITE_P(
    planes, normal_plane,
    ::testing::Values(
        PlaneCase{"flat", 0, 0, 1, NormalConvention::OpenGl, 0, 0},
        // Rising east: the normal leans west, whichever way green points.
        PlaneCase{"east_gl", 8, 0, 1, NormalConvention::OpenGl, -8, 0},
        PlaneCase{"east_dx", 8, 0, 1, NormalConvention::DirectX, -8, 0},
        // Rising south: the normal leans north, green up in OpenGL's way, down in DirectX's.
        PlaneCase{"south_gl", 0, 12, 1, NormalConvention::OpenGl, 0, 12},
        PlaneCase{"south_dx", 0, 12, 1, NormalConvention::DirectX, 0, -12},
        PlaneCase{"north_gl", 0, -5, 1, NormalConvention::OpenGl, 0, -5},
        PlaneCase{"both_scaled_gl", 3, -2, 4, NormalConvention::OpenGl, -12, -8},
        PlaneCase{"both_scaled_dx", 3, -2, 4, NormalConvention::DirectX, -12, 8}),
    [](const ::testing::TestParamInfo<PlaneCase>& row) { return std::string(row.param.name); });

// The island with its sea floor laid flat at -1: wherever a sample and its neighbours
// lie on that floor, the normal points straight up, at any height scale.
TEST(terrain_materials, the_normal_points_up_on_a_flat_sea) {
    Grid<float> flatSea = island().map.HeightMap;
    for (float& height : flatSea.cells()) {
        height = height > 0 ? height : -1.0f;
    }
    constexpr int Size = 641;
    const HeightSamples heights = resampleHeights(flatSea, Size);
    const NormalSamples normals = normalMap(heights, 10, NormalConvention::OpenGl);
    const auto onFloor = [&](int i, int j) { return std::abs(heights.at(i, j) + 1) < 1e-6; };
    int flat = 0;
    for (int j = 1; j < Size - 1; ++j) {
        for (int i = 1; i < Size - 1; ++i) {
            if (onFloor(i, j) && onFloor(i - 1, j) && onFloor(i + 1, j) && onFloor(i, j - 1) &&
                onFloor(i, j + 1)) {
                ASSERT_EQ(normals.at(i, j), (std::array<std::uint8_t, 3>{128, 128, 255}))
                    << i << ", " << j;
                ++flat;
            }
        }
    }
    EXPECT_GT(flat, Size * Size / 4);
    // And the land around is not flat.
    EXPECT_NE(normals.at(Size / 2, Size / 2), (std::array<std::uint8_t, 3>{128, 128, 255}));
}

TEST(terrain_materials, a_normal_file_is_an_rgb_png_of_the_normals) {
    const NormalSamples normals =
        normalMap(resampleHeights(island().map.HeightMap, 97), 20, NormalConvention::DirectX);
    const QImage image = readPng(encodeNormals(normals));
    ASSERT_EQ(image.size(), QSize(97, 97));
    ASSERT_FALSE(image.hasAlphaChannel());
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int j = 0; j < 97; ++j) {
        for (int i = 0; i < 97; ++i) {
            const auto* pixel = rgb.constScanLine(j) + 3 * i;
            ASSERT_EQ((std::array{pixel[0], pixel[1], pixel[2]}), normals.at(i, j))
                << i << ", " << j;
        }
    }
}

}  // namespace
}  // namespace orvalis

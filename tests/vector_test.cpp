#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "make_map/make_map.h"
#include "map/progress.h"
#include "platform/random_source.h"
#include "render/render.h"
#include "support/tool_process.h"
#include "render/color_bands.h"
#include "vector/geojson.h"
#include "vector/level_rings.h"
#include "vector/river_lines.h"
#include "vector/svg_map.h"

namespace orvalis {

void PrintTo(const PlanePoint& point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ")";
}
void PrintTo(const GridCell& cell, std::ostream* out) {
    *out << "[" << cell.x << ", " << cell.y << "]";
}

namespace {

struct MadeMap {
    IslandMap map;
    Surface colorPicture;
    Surface monoPicture;
};

// The first map of a seed, with its pictures.
const MadeMap& firstMapOf(std::uint32_t seed) {
    static std::vector<std::pair<std::uint32_t, std::unique_ptr<MadeMap>>> made;
    for (const auto& [madeSeed, map] : made) {
        if (madeSeed == seed) {
            return *map;
        }
    }
    auto map = std::make_unique<MadeMap>();
    RandomSource random(seed);
    NoProgress progress;
    MakeMap(map->map, random, progress, map->colorPicture, map->monoPicture);
    made.emplace_back(seed, std::move(map));
    return *made.back().second;
}

constexpr std::uint32_t Seeds[] = {1, 7, 2024};

// Heights from rows of characters placed with their first at (left, top), over a grid
// of sea at -1: '#' is land at 1, '^' land at 3, ',' sea at -0.5, '.' leaves the sea.
Grid<float> heightsFrom(const std::vector<std::string>& rows, int left, int top) {
    Grid<float> heights;
    heights.fill(-1.0f);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t column = 0; column < rows[row].size(); ++column) {
            const int x = left + static_cast<int>(column);
            const int y = top + static_cast<int>(row);
            switch (rows[row][column]) {
                case '#':
                    heights(x, y) = 1.0f;
                    break;
                case '^':
                    heights(x, y) = 3.0f;
                    break;
                case ',':
                    heights(x, y) = -0.5f;
                    break;
                default:
                    break;
            }
        }
    }
    return heights;
}

// --- Rings ----------------------------------------------------------------------

// Whether segments ab and cd cross or touch.
bool segmentsMeet(PlanePoint a, PlanePoint b, PlanePoint c, PlanePoint d) {
    const auto side = [](PlanePoint p, PlanePoint q, PlanePoint r) {
        const double cross = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        return (cross > 0) - (cross < 0);
    };
    const auto within = [](PlanePoint p, PlanePoint q, PlanePoint r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) &&
               std::min(p.y, q.y) <= r.y && r.y <= std::max(p.y, q.y);
    };
    const int s1 = side(a, b, c);
    const int s2 = side(a, b, d);
    const int s3 = side(c, d, a);
    const int s4 = side(c, d, b);
    if (s1 != s2 && s3 != s4 && s1 * s2 <= 0 && s3 * s4 <= 0 &&
        (s1 != 0 || s2 != 0 || s3 != 0 || s4 != 0)) {
        return true;
    }
    return (s1 == 0 && within(a, b, c)) || (s2 == 0 && within(a, b, d)) ||
           (s3 == 0 && within(c, d, a)) || (s4 == 0 && within(c, d, b));
}

// Every ring is closed, has at least three corners and no point twice, and no two
// segments of any rings meet but consecutive ones of one ring at their shared point.
// Segments are short (within one square between centres), so only those whose
// middles lie within a few cells of each other are compared.
void expectClosedAndSimple(const std::vector<Ring>& rings) {
    struct Segment {
        std::size_t ring;
        std::size_t index;
        PlanePoint a;
        PlanePoint b;
    };
    constexpr int Buckets = MapSize + 2;
    std::vector<std::vector<Segment>> buckets(std::size_t{Buckets} * Buckets);
    const auto bucketOf = [](PlanePoint a, PlanePoint b) {
        const int x = static_cast<int>(std::floor((a.x + b.x) / 2)) + 1;
        const int y = static_cast<int>(std::floor((a.y + b.y) / 2)) + 1;
        return std::pair{std::clamp(x, 0, Buckets - 1), std::clamp(y, 0, Buckets - 1)};
    };
    std::set<std::pair<double, double>> points;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        const Ring& ring = rings[r];
        ASSERT_GE(ring.size(), 4u) << "ring " << r;
        ASSERT_EQ(ring.front(), ring.back()) << "ring " << r << " is not closed";
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            ASSERT_TRUE(points.insert({ring[i].x, ring[i].y}).second)
                << "ring " << r << " repeats a point at " << ring[i].x << ", " << ring[i].y;
            ASSERT_LE(std::abs(ring[i].x - ring[i + 1].x), 1.0);
            ASSERT_LE(std::abs(ring[i].y - ring[i + 1].y), 1.0);
            const auto [x, y] = bucketOf(ring[i], ring[i + 1]);
            buckets[std::size_t(y) * Buckets + std::size_t(x)].push_back(
                {r, i, ring[i], ring[i + 1]});
        }
    }
    for (int y = 0; y < Buckets; ++y) {
        for (int x = 0; x < Buckets; ++x) {
            for (const Segment& s : buckets[std::size_t(y) * Buckets + std::size_t(x)]) {
                for (int ny = std::max(0, y - 2); ny <= std::min(Buckets - 1, y + 2); ++ny) {
                    for (int nx = std::max(0, x - 2); nx <= std::min(Buckets - 1, x + 2); ++nx) {
                        for (const Segment& t :
                             buckets[std::size_t(ny) * Buckets + std::size_t(nx)]) {
                            if (s.ring == t.ring) {
                                const std::size_t n = rings[s.ring].size() - 1;
                                const std::size_t gap = (t.index + n - s.index) % n;
                                if (gap == 0 || gap == 1 || gap == n - 1) {
                                    continue;
                                }
                            }
                            ASSERT_FALSE(segmentsMeet(s.a, s.b, t.a, t.b))
                                << "ring " << s.ring << " meets ring " << t.ring << " near "
                                << s.a.x << ", " << s.a.y;
                        }
                    }
                }
            }
        }
    }
}

// For each row of centres, how many rings lie to the left of each centre, by the
// crossings of the row's line with every ring (even-odd): a centre is inside the
// region exactly when that count is odd.
std::vector<std::vector<double>> rowCrossings(const std::vector<Ring>& rings) {
    std::vector<std::vector<double>> rows(MapSize);
    for (const Ring& ring : rings) {
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            const PlanePoint p = ring[i];
            const PlanePoint q = ring[i + 1];
            for (int y = 0; y < MapSize; ++y) {
                const double line = y + 0.5;
                if ((p.y > line) != (q.y > line)) {
                    rows[std::size_t(y)].push_back(p.x + (q.x - p.x) * (line - p.y) / (q.y - p.y));
                }
            }
        }
    }
    for (auto& row : rows) {
        std::sort(row.begin(), row.end());
    }
    return rows;
}

// Every centre above the level lies inside the rings and every other centre outside
// them, none on a ring.
void expectCentresOnTheirSides(const Grid<float>& heights, float level,
                               const std::vector<Ring>& rings) {
    const auto rows = rowCrossings(rings);
    for (int y = 0; y < MapSize; ++y) {
        const auto& row = rows[std::size_t(y)];
        for (int x = 0; x < MapSize; ++x) {
            const double centre = x + 0.5;
            const auto at = std::lower_bound(row.begin(), row.end(), centre);
            ASSERT_TRUE(at == row.end() || *at != centre) << x << ", " << y << " is on a ring";
            const bool inside = (at - row.begin()) % 2 == 1;
            ASSERT_EQ(inside, heights(x, y) > level)
                << "centre of " << x << ", " << y << " (height " << heights(x, y) << ")";
        }
    }
}

// Outer rings turn counter-clockwise in the plane's coordinates, holes clockwise, and
// each hole lies inside its polygon's outer ring.
void expectOrientedPolygons(const std::vector<RegionPolygon>& polygons) {
    for (const RegionPolygon& polygon : polygons) {
        EXPECT_GT(doubleSignedArea(polygon.outer), 0);
        for (const Ring& hole : polygon.holes) {
            EXPECT_LT(doubleSignedArea(hole), 0);
            EXPECT_TRUE(ringContains(polygon.outer, hole.front()));
        }
    }
}

void expectSoundRegion(const Grid<float>& heights, float level, CrossingPlace place) {
    const std::vector<Ring> rings = levelRings(heights, level, place);
    expectClosedAndSimple(rings);
    expectCentresOnTheirSides(heights, level, rings);
    const auto polygons = regionPolygons(rings);
    expectOrientedPolygons(polygons);
    std::size_t pieces = polygons.size();
    for (const RegionPolygon& polygon : polygons) {
        pieces += polygon.holes.size();
    }
    EXPECT_EQ(pieces, rings.size());
}

struct CrossingCase {
    const char* name;
    float level;
    float land;
    float sea;
    CrossingPlace place;
    // How far the crossing lies from the land cell's centre.
    double offset;
};

void PrintTo(const CrossingCase& value, std::ostream* out) {
    *out << value.name;
}

class LevelCrossings : public ::testing::TestWithParam<CrossingCase> {};

// One cell above the level among cells below it is a diamond through its four
// crossings, starting on the row line at the left and turning counter-clockwise in
// the plane's coordinates (up the screen first).
TEST_P(LevelCrossings, one_cell_is_a_diamond_at_its_crossings) {
    const CrossingCase& c = GetParam();
    Grid<float> heights;
    heights.fill(c.sea);
    heights(5, 5) = c.land;
    const double f = c.offset;
    const Ring expected{
        {5.5 - f, 5.5}, {5.5, 5.5 - f}, {5.5 + f, 5.5}, {5.5, 5.5 + f}, {5.5 - f, 5.5}};
    EXPECT_EQ(levelRings(heights, c.level, c.place), std::vector<Ring>{expected});
}

INSTANTIATE_TEST_SUITE_P(level_rings, LevelCrossings,
                         ::testing::Values(CrossingCase{.name = "halfway_between_1_and_minus_1",
                                                        .level = 0,
                                                        .land = 1,
                                                        .sea = -1,
                                                        .place = CrossingPlace::Interpolated,
                                                        .offset = 0.5},
                                           CrossingCase{.name = "three_quarters_towards_the_lower",
                                                        .level = 0,
                                                        .land = 3,
                                                        .sea = -1,
                                                        .place = CrossingPlace::Interpolated,
                                                        .offset = 0.75},
                                           CrossingCase{.name = "on_a_level_sea_kept_a_256th_short",
                                                        .level = 0,
                                                        .land = 1,
                                                        .sea = 0,
                                                        .place = CrossingPlace::Interpolated,
                                                        .offset = 255.0 / 256},
                                           CrossingCase{.name = "by_a_high_bank_kept_a_256th_out",
                                                        .level = 0,
                                                        .land = 1e-6f,
                                                        .sea = -100,
                                                        .place = CrossingPlace::Interpolated,
                                                        .offset = 1.0 / 256},
                                           CrossingCase{
                                               .name = "a_half_256th_rounds_away_from_the_land",
                                               .level = 0,
                                               .land = 257,
                                               .sea = -255,
                                               .place = CrossingPlace::Interpolated,
                                               .offset = 129.0 / 256},
                                           CrossingCase{.name = "at_another_level",
                                                        .level = 2,
                                                        .land = 5,
                                                        .sea = 1,
                                                        .place = CrossingPlace::Interpolated,
                                                        .offset = 0.75},
                                           CrossingCase{.name = "a_level_height_is_not_above_it",
                                                        .level = 1,
                                                        .land = 2,
                                                        .sea = 1,
                                                        .place = CrossingPlace::Interpolated,
                                                        .offset = 255.0 / 256},
                                           CrossingCase{.name = "halfway_whatever_the_heights",
                                                        .level = 0,
                                                        .land = 3,
                                                        .sea = -1,
                                                        .place = CrossingPlace::Halfway,
                                                        .offset = 0.5}),
                         [](const ::testing::TestParamInfo<CrossingCase>& param) {
                             return std::string(param.param.name);
                         });

struct SaddleCase {
    const char* name;
    std::vector<std::string> rows;
    std::size_t polygons;
    std::size_t holes;
};

void PrintTo(const SaddleCase& value, std::ostream* out) {
    *out << value.name;
}

class LevelSaddles : public ::testing::TestWithParam<SaddleCase> {};

// Two diagonal cells above the level are joined where the mean of the square's four
// heights is above it, and kept apart otherwise (a mean of exactly the level too).
TEST_P(LevelSaddles, are_decided_by_the_mean_of_the_square) {
    const SaddleCase& c = GetParam();
    const Grid<float> heights = heightsFrom(c.rows, 100, 100);
    const auto polygons = regionPolygons(levelRings(heights, 0, CrossingPlace::Interpolated));
    std::size_t holes = 0;
    for (const RegionPolygon& polygon : polygons) {
        holes += polygon.holes.size();
    }
    EXPECT_EQ(polygons.size(), c.polygons);
    EXPECT_EQ(holes, c.holes);
    expectSoundRegion(heights, 0, CrossingPlace::Interpolated);
    expectSoundRegion(heights, 0, CrossingPlace::Halfway);
}

INSTANTIATE_TEST_SUITE_P(
    level_rings, LevelSaddles,
    ::testing::Values(
        SaddleCase{
            .name = "mean_0_keeps_land_apart", .rows = {"#.", ".#"}, .polygons = 2, .holes = 0},
        SaddleCase{.name = "mean_1_joins_land", .rows = {"^.", ".^"}, .polygons = 1, .holes = 0},
        SaddleCase{
            .name = "the_other_diagonal_joined", .rows = {".^", "^."}, .polygons = 1, .holes = 0},
        SaddleCase{
            .name = "the_other_diagonal_apart", .rows = {".#", "#."}, .polygons = 2, .holes = 0},
        SaddleCase{
            .name = "mean_just_above_0_joins", .rows = {"#,", ",#"}, .polygons = 1, .holes = 0},
        SaddleCase{.name = "sea_joined_one_lake",
                   .rows = {"####", "#.##", "##.#", "####"},
                   .polygons = 1,
                   .holes = 1},
        SaddleCase{.name = "sea_apart_two_lakes",
                   .rows = {"####", "#,##", "##,#", "####"},
                   .polygons = 1,
                   .holes = 2}),
    [](const ::testing::TestParamInfo<SaddleCase>& param) {
        return std::string(param.param.name);
    });

// An island with a lake holding an islet, an islet in the sea, a saddle of two cells
// kept apart and land against the grid's edges and corner.
TEST(level_rings, a_lake_an_islet_a_saddle_and_the_grids_edges) {
    Grid<float> heights = heightsFrom(
        {"########....#.", "#......#......", "#..#...#.#....", "#......#..#...", "########......"},
        50, 50);
    heights(0, 0) = 2;
    heights(0, 1) = 2;
    heights(319, 200) = 2;
    heights(200, 319) = 2;
    const auto polygons = regionPolygons(levelRings(heights, 0, CrossingPlace::Interpolated));
    // The island, the islet in its lake, the islet to the right, the saddle's two
    // cells and the three pieces on the edges.
    ASSERT_EQ(polygons.size(), 8u);
    // Only the island has a hole, the lake, and the islet in it is a polygon of its own.
    std::vector<std::size_t> holes;
    for (const RegionPolygon& polygon : polygons) {
        holes.push_back(polygon.holes.size());
    }
    EXPECT_EQ(holes, (std::vector<std::size_t>{0, 1, 0, 0, 0, 0, 0, 0}));
    // The piece in the corner runs along both edges of the grid.
    bool onLeftEdge = false;
    bool onTopEdge = false;
    for (const RegionPolygon& polygon : polygons) {
        for (const PlanePoint& p : polygon.outer) {
            onLeftEdge = onLeftEdge || (p.x == 0 && p.y > 0 && p.y < 2);
            onTopEdge = onTopEdge || (p.y == 0 && p.x > 0 && p.x < 1);
        }
    }
    EXPECT_TRUE(onLeftEdge);
    EXPECT_TRUE(onTopEdge);
    for (const CrossingPlace place : {CrossingPlace::Interpolated, CrossingPlace::Halfway}) {
        expectSoundRegion(heights, 0, place);
    }
}

class LevelMaps : public ::testing::TestWithParam<std::uint32_t> {};

// The coastline and every band's contour of real maps, at both crossing places.
TEST_P(LevelMaps, rings_are_simple_oriented_and_enclose_exactly_the_cells_above) {
    const Grid<float>& heights = firstMapOf(GetParam()).map.HeightMap;
    for (const ColorBand& band : ColorBands) {
        for (const CrossingPlace place : {CrossingPlace::Interpolated, CrossingPlace::Halfway}) {
            SCOPED_TRACE(::testing::Message()
                         << "level " << band.floor << ", place " << static_cast<int>(place));
            expectSoundRegion(heights, band.floor, place);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(level_rings, LevelMaps, ::testing::ValuesIn(Seeds));

// --- Rivers ---------------------------------------------------------------------

Grid<bool> riversFrom(const std::vector<std::string>& rows, int left, int top) {
    Grid<bool> rivers;
    rivers.fill(false);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (std::size_t column = 0; column < rows[row].size(); ++column) {
            if (rows[row][column] == '#') {
                rivers(left + static_cast<int>(column), top + static_cast<int>(row)) = true;
            }
        }
    }
    return rivers;
}

struct RiverCase {
    const char* name;
    std::vector<std::string> rows;
    // Cells relative to the fixture's first character.
    std::vector<std::vector<GridCell>> lines;
};

void PrintTo(const RiverCase& value, std::ostream* out) {
    *out << value.name;
}

class RiverCuts : public ::testing::TestWithParam<RiverCase> {};

TEST_P(RiverCuts, follow_the_documented_rule) {
    const RiverCase& c = GetParam();
    constexpr int Left = 40;
    constexpr int Top = 60;
    std::vector<std::vector<GridCell>> lines;
    for (const RiverLine& line : riverLines(riversFrom(c.rows, Left, Top))) {
        std::vector<GridCell> cells;
        for (const GridCell& cell : line.cells) {
            cells.push_back({cell.x - Left, cell.y - Top});
        }
        lines.push_back(cells);
    }
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    river_lines, RiverCuts,
    ::testing::Values(
        RiverCase{
            .name = "a_lone_cell_is_two_points_on_it", .rows = {"#"}, .lines = {{{0, 0}, {0, 0}}}},
        RiverCase{.name = "a_straight_river_from_its_first_end",
                  .rows = {"###"},
                  .lines = {{{0, 0}, {1, 0}, {2, 0}}}},
        RiverCase{.name = "a_fork_ends_its_second_branch_on_the_first",
                  .rows = {"#...#", ".#.#.", "..#..", "..#.."},
                  .lines = {{{0, 0}, {1, 1}, {2, 2}, {2, 3}}, {{4, 0}, {3, 1}, {2, 2}}}},
        RiverCase{.name = "a_branch_that_meets_the_side_of_a_river",
                  .rows = {"#####", "..#..", "..#.."},
                  .lines = {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {{2, 2}, {2, 1}, {2, 0}}}},
        RiverCase{.name = "a_corner_is_turned_sideways_and_closes_no_triangle",
                  .rows = {"##", ".#"},
                  .lines = {{{0, 0}, {1, 0}, {1, 1}}}},
        RiverCase{.name = "a_blob_is_walked_round",
                  .rows = {"##", "##"},
                  .lines = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
        RiverCase{.name = "a_line_beside_one_already_cut_starts_on_it",
                  .rows = {"#.#", ".#.", ".#."},
                  .lines = {{{0, 0}, {1, 1}, {1, 2}}, {{1, 1}, {2, 0}}}}),
    [](const ::testing::TestParamInfo<RiverCase>& param) { return std::string(param.param.name); });

TEST(river_lines, cells_in_the_grids_corners_are_lines_of_their_own) {
    Grid<bool> rivers;
    rivers.fill(false);
    rivers(0, 0) = true;
    rivers(319, 319) = true;
    const auto lines = riverLines(rivers);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].cells, (std::vector<GridCell>{{0, 0}, {0, 0}}));
    EXPECT_EQ(lines[1].cells, (std::vector<GridCell>{{319, 319}, {319, 319}}));
}

class RiverMaps : public ::testing::TestWithParam<std::uint32_t> {};

// The lines' cells are exactly the river cells, and each line steps from a cell to
// one of its eight neighbours.
TEST_P(RiverMaps, the_lines_cells_are_exactly_the_river_cells) {
    const Grid<bool>& rivers = firstMapOf(GetParam()).map.RiverMap;
    Grid<bool> covered;
    covered.fill(false);
    for (const RiverLine& line : riverLines(rivers)) {
        ASSERT_GE(line.cells.size(), 2u);
        const bool lone = line.cells.size() == 2 && line.cells[0] == line.cells[1];
        for (std::size_t i = 0; i < line.cells.size(); ++i) {
            const GridCell& cell = line.cells[i];
            ASSERT_TRUE(rivers(cell.x, cell.y)) << cell.x << ", " << cell.y;
            covered(cell.x, cell.y) = true;
            if (i > 0 && !lone) {
                const GridCell& before = line.cells[i - 1];
                EXPECT_EQ(std::max(std::abs(cell.x - before.x), std::abs(cell.y - before.y)), 1);
            }
        }
    }
    EXPECT_TRUE(std::equal(covered.cells().begin(), covered.cells().end(), rivers.cells().begin()));
}

INSTANTIATE_TEST_SUITE_P(river_lines, RiverMaps, ::testing::ValuesIn(Seeds));

// --- GeoJSON --------------------------------------------------------------------

QJsonObject geoJsonOf(const IslandMap& map, bool contours) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(encodeGeoJson(map, contours, MapNumber{7, 1}), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

TEST(geojson, holds_the_land_the_contours_the_rivers_and_the_peaks_in_order) {
    const IslandMap& map = firstMapOf(7).map;
    const QJsonObject collection = geoJsonOf(map, true);
    EXPECT_EQ(collection["type"], "FeatureCollection");
    EXPECT_EQ(collection["seed"], 7);
    EXPECT_EQ(collection["map"], 1);
    EXPECT_EQ(collection["plane"].toObject()["cellCentre"], "(column + 0.5, row + 0.5)");
    EXPECT_EQ(collection["bbox"].toArray(), (QJsonArray{0, 0, 320, 320}));

    const QJsonArray features = collection["features"].toArray();
    const auto lines = riverLines(map.RiverMap);
    const auto peaks = std::count(map.PeakMap.cells().begin(), map.PeakMap.cells().end(), true);
    ASSERT_EQ(features.size(), qsizetype(1 + 7 + lines.size()) + peaks);

    const auto rings = regionPolygons(levelRings(map.HeightMap, 0, CrossingPlace::Interpolated));
    const QJsonObject land = features[0].toObject();
    EXPECT_EQ(land["properties"].toObject()["kind"], "land");
    EXPECT_EQ(land["geometry"].toObject()["type"], "MultiPolygon");
    const QJsonArray polygons = land["geometry"].toObject()["coordinates"].toArray();
    ASSERT_EQ(polygons.size(), qsizetype(rings.size()));
    // Every coordinate reads back as the ring's own double.
    for (std::size_t p = 0; p < rings.size(); ++p) {
        const QJsonArray outer = polygons[qsizetype(p)].toArray()[0].toArray();
        ASSERT_EQ(outer.size(), qsizetype(rings[p].outer.size()));
        for (std::size_t i = 0; i < rings[p].outer.size(); ++i) {
            ASSERT_EQ(outer[qsizetype(i)].toArray(),
                      (QJsonArray{rings[p].outer[i].x, rings[p].outer[i].y}));
        }
    }

    for (int i = 0; i < 7; ++i) {
        const QJsonObject contour = features[1 + i].toObject();
        EXPECT_EQ(contour["properties"].toObject()["kind"], "contour");
        EXPECT_EQ(contour["properties"].toObject()["height"], i - 1);
        EXPECT_EQ(contour["geometry"].toObject()["type"], "MultiLineString");
    }

    const QJsonObject river = features[8].toObject();
    EXPECT_EQ(river["geometry"].toObject()["type"], "LineString");
    const QJsonArray points = river["geometry"].toObject()["coordinates"].toArray();
    ASSERT_EQ(points.size(), qsizetype(lines[0].cells.size()));
    EXPECT_EQ(river["properties"].toObject()["cells"], points.size());
    EXPECT_EQ(points[0].toArray(),
              (QJsonArray{lines[0].cells[0].x + 0.5, lines[0].cells[0].y + 0.5}));

    const QJsonObject peak = features[features.size() - 1].toObject();
    EXPECT_EQ(peak["properties"].toObject()["kind"], "peak");
    EXPECT_EQ(peak["geometry"].toObject()["type"], "Point");

    // Without contours the same file less those seven features.
    EXPECT_EQ(geoJsonOf(map, false)["features"].toArray().size(), features.size() - 7);
}

TEST(geojson, a_rivers_length_counts_diagonal_steps_as_root_2) {
    IslandMap map;
    map.HeightMap.fill(-1.0f);
    map.RiverMap = riversFrom({"#...#", ".#.#.", "..#..", "..#.."}, 10, 10);
    const QJsonArray features = geoJsonOf(map, false)["features"].toArray();
    ASSERT_EQ(features.size(), 3);
    const QJsonObject first = features[1].toObject()["properties"].toObject();
    EXPECT_EQ(first["cells"], 4);
    EXPECT_EQ(first["length"].toDouble(), 2 * std::sqrt(2.0) + 1);
    // No land: an empty MultiPolygon.
    const QJsonObject empty = geoJsonOf(IslandMap{}, false)["features"].toArray()[0].toObject();
    EXPECT_EQ(empty["geometry"].toObject()["coordinates"].toArray().size(), 0);
}

QString sourcePath(const char* name) {
    return QStringLiteral(ORVALIS_TEST_SOURCE_DIR "/") + QLatin1String(name);
}

// The files of a few maps, contours and all, are valid GeoJSON to GEOS (Debian's
// python3-shapely): valid polygons with RFC 7946's ring orientation, closed simple
// contour rings, and lines of two positions or more.
TEST(geojson, is_valid_to_shapely) {
    QTemporaryDir dir;
    QStringList files;
    for (const std::uint32_t seed : Seeds) {
        const QString path = dir.filePath(QStringLiteral("island-%1.geojson").arg(seed));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodeGeoJson(firstMapOf(seed).map, true));
        file.close();
        files += path;
    }
    QProcess check;
    check.start("/usr/bin/python3", QStringList{sourcePath("geojson_check.py")} + files);
    ASSERT_TRUE(check.waitForFinished(120000));
    EXPECT_EQ(check.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    EXPECT_EQ(check.readAllStandardOutput().count('\n'), qsizetype(files.size()));
}

// --- SVG ------------------------------------------------------------------------

// The document is well-formed XML with an svg root of the given size and the map's
// viewBox.
void expectSvgDocument(const QByteArray& svg, const QString& size) {
    QXmlStreamReader reader(svg);
    bool root = true;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && root) {
            root = false;
            EXPECT_EQ(reader.name(), QLatin1String("svg"));
            EXPECT_EQ(reader.attributes().value("viewBox"), QLatin1String("0 0 320 320"));
            EXPECT_EQ(reader.attributes().value("width"), size);
            EXPECT_EQ(reader.attributes().value("height"), size);
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_FALSE(root);
}

TEST(svg_map, both_pictures_are_svg_documents_of_the_scaled_size) {
    const IslandMap& map = firstMapOf(7).map;
    for (const int scale : {1, 3}) {
        const QString size = QString::number(320 * scale);
        expectSvgDocument(encodeMonoSvg(map, colors::White, scale), size);
        expectSvgDocument(encodeColorSvg(map, scale), size);
    }
}

// The SVG drawn at 320 pixels by librsvg (rsvg-convert, from Debian).
QImage rasterised(const QByteArray& svg) {
    QProcess convert;
    convert.start("rsvg-convert", {"--width", "320", "--height", "320", "--format", "png"});
    convert.write(svg);
    convert.closeWriteChannel();
    EXPECT_TRUE(convert.waitForFinished(60000));
    EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    QImage image;
    image.loadFromData(convert.readAllStandardOutput(), "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

struct Difference {
    int differing = 0;  // pixels with any channel different
    int far = 0;        // pixels with a channel more than 128 off
    int offEdges = 0;   // differing pixels whose 3 x 3 neighbours are all of their kind
};

// What a pixel of the raster is drawn as: cells of one kind are one shape of the
// drawing, so a pixel is on a drawn edge where a neighbour is of another kind.
using PixelKind = std::function<int(int x, int y)>;

Difference differenceOf(const Surface& raster, const QImage& drawn, const PixelKind& kind) {
    Difference d;
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 320; ++x) {
            const Color want = raster.pixel(x, y);
            const QRgb got = drawn.pixel(x, y);
            const int off =
                std::max({std::abs(qRed(got) - want.red()), std::abs(qGreen(got) - want.green()),
                          std::abs(qBlue(got) - want.blue())});
            if (off == 0) {
                continue;
            }
            ++d.differing;
            d.far += off > 128 ? 1 : 0;
            bool edge = false;
            for (int ny = std::max(0, y - 1); ny <= std::min(319, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(319, x + 1); ++nx) {
                    edge = edge || kind(nx, ny) != kind(x, y);
                }
            }
            d.offEdges += edge ? 0 : 1;
        }
    }
    return d;
}

class SvgMaps : public ::testing::TestWithParam<std::uint32_t> {};

// Rasterised at 320 the monochrome SVG differs from the raster map in at most 7 % of
// the pixels and by more than half the range in at most 0.25 %, all of them on the
// raster's edges (a pixel with a neighbour of another colour), on a white sea and a
// coloured one; the colour map's SVG in at most 12 % and 0.05 %, on the edges of its
// bands and rivers.
TEST_P(SvgMaps, rasterised_at_320_differ_from_the_pictures_only_on_edges) {
    const MadeMap& made = firstMapOf(GetParam());
    constexpr int Pixels = 320 * 320;
    for (const Color sea : {colors::White, Color{0x00806040}}) {
        Surface mono(sea);
        NoProgress progress;
        DrawMonoMap(made.map, mono, progress);
        const Difference m =
            differenceOf(mono, rasterised(encodeMonoSvg(made.map, sea)),
                         [&](int x, int y) { return int(mono.pixel(x, y).value); });
        EXPECT_LE(m.differing, Pixels * 7 / 100);
        EXPECT_LE(m.far, Pixels / 400);
        EXPECT_EQ(m.offEdges, 0);
        std::printf("seed %u, sea %06x: mono %d differing, %d by more than 128\n", GetParam(),
                    sea.value, m.differing, m.far);
    }

    // Rivers and the shallow sea share a colour but are drawn apart, so the colour
    // map's kinds are its bands and the rivers.
    const Difference c =
        differenceOf(made.colorPicture, rasterised(encodeColorSvg(made.map)), [&](int x, int y) {
            if (made.map.RiverMap(x, y)) {
                return -2;
            }
            int band = -1;
            for (const ColorBand& floor : ColorBands) {
                band += made.map.HeightMap(x, y) > floor.floor ? 1 : 0;
            }
            return band;
        });
    EXPECT_LE(c.differing, Pixels * 12 / 100);
    EXPECT_LE(c.far, Pixels / 2000);
    EXPECT_EQ(c.offEdges, 0);
    std::printf("seed %u: colour %d differing, %d by more than 128\n", GetParam(), c.differing,
                c.far);
}

INSTANTIATE_TEST_SUITE_P(svg_map, SvgMaps, ::testing::ValuesIn(Seeds));

// --- The tool -------------------------------------------------------------------

QByteArray readAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The tool writes the GeoJSON and both SVG pictures with the encoders' bytes, and its
// sidecar names them.
TEST(vector_files, the_tool_writes_them_and_the_sidecar_names_them) {
    QTemporaryDir dir;
    const testing::Result tool = testing::runTool(
        QStringList{"--seed", "7", "--quiet", "--geojson", "--contours", "--format", "svg",
                    "--scale", "2", "--background", "204080", "--json", "--out", dir.path()},
        {});
    ASSERT_EQ(tool.status, 0) << tool.err.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{"island-7-0001-color.svg", "island-7-0001-mono.svg",
                           "island-7-0001.geojson", "island-7-0001.json"}));

    const IslandMap& map = firstMapOf(7).map;
    EXPECT_EQ(readAll(dir.filePath("island-7-0001.geojson")),
              encodeGeoJson(map, true, MapNumber{7, 1}));
    EXPECT_EQ(readAll(dir.filePath("island-7-0001-mono.svg")),
              encodeMonoSvg(map, Color::fromRgb(0x20, 0x40, 0x80), 2, MapNumber{7, 1}));
    EXPECT_EQ(readAll(dir.filePath("island-7-0001-color.svg")),
              encodeColorSvg(map, 2, MapNumber{7, 1}));

    const QJsonObject files =
        QJsonDocument::fromJson(readAll(dir.filePath("island-7-0001.json")))["files"].toObject();
    EXPECT_EQ(files["geojson"], "island-7-0001.geojson");
    EXPECT_EQ(files["mono"], "island-7-0001-mono.svg");
    EXPECT_EQ(files["color"], "island-7-0001-color.svg");
}

}  // namespace
}  // namespace orvalis

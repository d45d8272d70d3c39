#include "output/tiles.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace orvalis {
namespace {

TEST(tiles, a_size_cuts_into_tiles_when_size_minus_1_is_a_multiple_of_their_number) {
    struct Case {
        int size, tiles;
        int side;  // 0 where the size is refused
        const char* nearest;
    };
    for (const Case& c : std::initializer_list<Case>{
             {4033, 4, 1009, ""},
             {4097, 4, 1025, ""},
             {4097, 16, 257, ""},
             {320, 11, 30, ""},
             {3, 2, 2, ""},
             {1025, 1, 1025, ""},
             {2, 1, 2, ""},
             {1025, 3, 0, "sizes that do are 1024 and 1027"},
             {4096, 4, 0, "sizes that do are 4093 and 4097"},
             // Too few samples for two tiles of two, and too many for one more tile.
             {2, 2, 0, "size that does is 3"},
             {8193, 3, 0, "size that does is 8191"},
         }) {
        SCOPED_TRACE(std::to_string(c.size) + " in " + std::to_string(c.tiles));
        const QString refusal = tilingRefusal(c.size, c.tiles);
        if (c.side != 0) {
            EXPECT_EQ(refusal, QString());
            const TileLayout layout = tileLayout(c.size, c.tiles);
            EXPECT_EQ(layout.side, c.side);
            EXPECT_EQ(layout.origin(c.tiles - 1) + layout.side, c.size);
        } else {
            EXPECT_EQ(refusal,
                      QStringLiteral("--size %1 does not cut into %2 x %2 tiles that share their "
                                     "edges (size - 1 must be a multiple of %2); the nearest %3")
                          .arg(c.size)
                          .arg(c.tiles)
                          .arg(QLatin1String(c.nearest)));
            EXPECT_FALSE(refusal.contains(u'\n'));
        }
    }
}

// Stitched back together, dropping each tile's first row and column where a tile
// before it holds them, the tiles are the square; and the edges they share agree.
TEST(tiles, tiles_share_their_edges_and_stitch_back_into_the_square) {
    constexpr int Size = 13;
    ExportSquare<std::uint16_t> square{Size, {}};
    for (int n = 0; n < Size * Size; ++n) {
        square.samples.push_back(static_cast<std::uint16_t>(n * 37 % 1000));
    }
    for (const int count : {1, 2, 3, 4, 6, 12}) {
        SCOPED_TRACE(count);
        const TileLayout layout = tileLayout(Size, count);
        std::vector<int> stitched(Size * Size, -1);
        for (int y = 0; y < count; ++y) {
            for (int x = 0; x < count; ++x) {
                const auto tile = cutTile(square, layout, x, y);
                ASSERT_EQ(tile.size, layout.side);
                for (int j = 0; j < tile.size; ++j) {
                    for (int i = 0; i < tile.size; ++i) {
                        int& at = stitched[static_cast<std::size_t>(layout.origin(y) + j) * Size +
                                           layout.origin(x) + i];
                        // A sample two tiles hold is the same in both.
                        ASSERT_TRUE(at == -1 || at == tile.at(i, j)) << x << ", " << y;
                        at = tile.at(i, j);
                    }
                }
            }
        }
        EXPECT_EQ(stitched, std::vector<int>(square.samples.begin(), square.samples.end()));
    }
}

TEST(tiles, a_tile_is_named_after_its_file_with_its_column_and_row) {
    EXPECT_EQ(tileFileName("island-7-0001-height.r16", 0, 0), "island-7-0001-height_x0_y0.r16");
    EXPECT_EQ(tileFileName("island-7-0001-land.png", 3, 12), "island-7-0001-land_x3_y12.png");
    EXPECT_EQ(tileFileName("island-7-0001-splat2.png", 15, 1), "island-7-0001-splat2_x15_y1.png");
}

}  // namespace
}  // namespace orvalis

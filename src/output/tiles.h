#pragma once

#include <QString>

#include <cassert>
#include <cstddef>

#include "output/height_export.h"
#include "platform/limits.h"

namespace orvalis {

// The files of an export cut into tiles x tiles squares that share their edge
// samples, as engines that take large worlds in parts want them: tile (x, y), x the
// column from the west and y the row from the north, holds samples x * (side - 1) to
// x * (side - 1) + side - 1 of each row, and likewise of each column.
struct TileLayout {
    // Tiles a side: 1 for an export in one piece.
    int tiles = 1;
    // Samples a side of each tile.
    int side = 0;

    // The first sample of tile column or row t.
    int origin(int t) const { return t * (side - 1); }
};

// Cutting size samples into tiles x tiles needs size - 1 to be a multiple of tiles.
// Returns an empty string where it is, otherwise one line that says so and names the
// nearest sizes that are, the size named as `sizeName` says.
[[nodiscard]] QString tilingRefusal(int size, int tiles,
                                    const QString& sizeName = QStringLiteral("--size"));
// The layout of a size that tilingRefusal() accepts.
TileLayout tileLayout(int size, int tiles);

// Tile (x, y) of a square.
template <typename T>
ExportSquare<T> cutTile(const ExportSquare<T>& square, const TileLayout& layout, int x, int y) {
    assert(layout.tiles >= 1 && (square.size - 1) == layout.tiles * (layout.side - 1));
    const auto side = static_cast<std::size_t>(layout.side);
    ExportSquare<T> tile{layout.side, std::vector<T>(side * side)};
    for (int j = 0; j < layout.side; ++j) {
        const T* row = &square.at(layout.origin(x), layout.origin(y) + j);
        std::copy_n(row, side, tile.samples.begin() + static_cast<std::ptrdiff_t>(side * j));
    }
    return tile;
}

// A tile's file name: the whole file's with _x<column>_y<row> before its extension,
// island-7-0001-height_x0_y0.r16 for island-7-0001-height.r16.
QString tileFileName(const QString& name, int x, int y);

}  // namespace orvalis

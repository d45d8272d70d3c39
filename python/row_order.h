#pragma once

#include <cstdint>

#include "map/island_map.h"
#include "platform/surface.h"

namespace orvalis {

// A map's grids and pictures in the order of a C-ordered NumPy array: row by row from
// the top, each row from the left, and the pictures as RGB bytes without padding.
//
// The grids hold their cells column by column (Grid::index), so each of these turns
// square tiles round as it copies them, in vector registers where the processor has
// SSE2, which every x86-64 does; the copies are the bulk of what make_maps() adds to
// the making of its maps.

// The heights, and land (true where the height is above 0); either may be null.
void heightRows(const Grid<float>& heights, float* out, bool* land);
void flagRows(const Grid<bool>& flags, bool* out);
// The pixels' R, G and B bytes.
void pictureRows(const Surface& picture, std::uint8_t* out);

// Back from rows into the grid and the picture.
template <typename T>
void gridFromRows(const T* rows, Grid<T>& grid) {
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            grid(x, y) = rows[static_cast<std::size_t>(y) * MapSize + x];
        }
    }
}
void pictureFromRows(const std::uint8_t* rgb, Surface& picture);

}  // namespace orvalis

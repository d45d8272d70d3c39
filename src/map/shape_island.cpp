// ShapeIsland: writes the island cone into every cell of HeightMap, 3 - 12 d for a
// cell at distance d (in map widths) from the middle of the grid.

#include <cmath>

#include "map/phases.h"

namespace orvalis {

namespace {

// A cone: height 3 at cell (160, 160), sea level on the circle of radius 80 cells
// about it, falling to 3 - 12 * sqrt(0.5) in the corners.
Grid<float> makeCone() {
    Grid<float> cone;
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            const double u = static_cast<double>(x) / MapSize - 0.5;
            const double v = static_cast<double>(y) / MapSize - 0.5;
            const double d = std::sqrt(u * u + v * v);
            cone(x, y) = static_cast<float>(3 - 12 * d);
        }
    }
    return cone;
}

}  // namespace

// The cone depends on nothing but the cell, so it is worked out once, on the first
// call, and every run copies it: the same values, without 102,400 square roots. It is
// never destroyed: a thread may still be making a map while the process exits (a
// Python daemon thread, say), and would copy freed memory.
void ShapeIsland(IslandMap& map) {
    static const Grid<float>* const cone = new Grid<float>(makeCone());
    map.HeightMap = *cone;
}

}  // namespace orvalis

#pragma once

#include <vector>

#include "map/island_map.h"

namespace orvalis {

// A point of the map's plane, in cells: x east from the grid's left edge, y south from
// its top edge, so that cell (x, y) covers [x, x + 1] x [y, y + 1] and has its centre
// at (x + 0.5, y + 0.5).
struct PlanePoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const PlanePoint&, const PlanePoint&) = default;
};

// A closed ring: its last point is its first.
using Ring = std::vector<PlanePoint>;

// One piece of a region: its outer ring and the rings of the holes in it.
struct RegionPolygon {
    Ring outer;
    std::vector<Ring> holes;
};

// Where a ring crosses the line between a centre above the level and one that is not.
enum class CrossingPlace {
    // Where the straight line between the two heights meets the level, rounded to
    // 1/256 of the way and kept at least 1/256 away from either centre, so that every
    // centre lies strictly on its own side.
    Interpolated,
    // Halfway, on the edge between the two cells, where a picture of cells changes
    // colour.
    Halfway,
};

// The rings around the cells whose height is above level (a strict greater-than in
// single precision, as the colour bands are tested), by marching squares over the
// squares whose corners are four neighbouring cell centres.
//
// - Outside the grid counts as not above, so every ring closes; where the region
//   reaches the grid's edge, its ring runs along that edge (crossings at 0 or 320).
// - Rings keep the region on their left in the plane's own coordinates: outer rings
//   have a positive area by the shoelace formula (counter-clockwise as GeoJSON has
//   it, although a screen with y downwards shows them clockwise), holes a negative one.
// - A square with two opposite corners above the level and the other two not (a
//   saddle) is decided by the mean of its four heights: above the level, the two
//   corners above are joined through the square's middle; otherwise they are kept
//   apart and the two corners not above are joined. The mean is the four heights
//   summed in double precision in the order top left, top right, bottom right, bottom
//   left, compared with 4 times the level.
// - Each ring has one point on every line between centres that it crosses, in the
//   order it crosses them. It starts at the first of its crossings of a line between
//   two horizontally neighbouring centres, taking those lines column by column from the
//   left and each column from the top; rings come in the order of their starting points.
// Rings are simple and never touch one another: each point lies inside a line between
// two centres and belongs to one ring only.
std::vector<Ring> levelRings(const Grid<float>& heights, float level, CrossingPlace place);

// Twice the signed area of a closed ring by the shoelace formula.
double doubleSignedArea(const Ring& ring);

// Whether point lies inside the closed ring, by the even-odd rule. Points on the ring
// itself may go either way.
bool ringContains(const Ring& ring, PlanePoint point);

// The rings of levelRings() gathered into polygons: each outer ring with the holes
// whose innermost enclosing outer ring it is. Polygons in the order of their outer
// rings, holes in their own order.
std::vector<RegionPolygon> regionPolygons(const std::vector<Ring>& rings);

}  // namespace orvalis

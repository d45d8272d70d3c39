#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "vector/level_rings.h"

namespace orvalis {

// Which map of which seed a file holds, for its top-level "seed" and "map" members.
struct MapNumber {
    std::uint32_t seed = 0;
    int k = 1;
};

// Where the map lies in a real coordinate reference system: the CRS as given (any
// definition PROJ takes, "EPSG:32633", a WKT or a PROJ string), the north-west corner
// of the grid in the CRS's units, x east and y north, and the width of one grid cell
// in those units.
struct MapPlace {
    std::string crs;
    double originX = 0;
    double originY = 0;
    double cellSize = 1;

    // A point of the plane (x east, y south, in cells) in the CRS: y grows northwards
    // there, so the plane's rows run down from the origin.
    PlanePoint inCrs(PlanePoint point) const {
        return {originX + point.x * cellSize, originY - point.y * cellSize};
    }
};

// A map's place, and the way from its plane to the earth.
struct WorldPlacement {
    MapPlace place;
    // Replaces each point of the plane by its longitude (x) and latitude (y) in degrees
    // of WGS 84. Throws std::runtime_error where a point cannot be placed.
    std::function<void(std::span<PlanePoint>)> toLonLat;
};

}  // namespace orvalis

#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

#include "map/island_map.h"

namespace orvalis {

// Which map of which seed a file holds, for its top-level "seed" and "map" members.
struct MapNumber {
    std::uint32_t seed = 0;
    int k = 1;
};

// The map's features as an RFC 7946 GeoJSON FeatureCollection in the map's own plane
// (see PlanePoint: in cells, x east and y south from the grid's top-left corner, cell
// centres at half cells), stated in its "plane" member:
// - one Feature of kind "land": a MultiPolygon of the land along height 0, traced with
//   interpolated crossings (levelRings), one polygon per island or islet, lakes and
//   lagoons as its holes;
// - with contours, one Feature of kind "contour" per floor of the colour map's bands
//   (-1 to 5), a MultiLineString of the closed rings of that floor, higher ground on
//   the left, with its "height";
// - one Feature of kind "river" per line of riverLines(), a LineString through cell
//   centres with "cells", the number of its points, and "length", its length in cells
//   (1 a step sideways, the square root of 2 a step diagonally);
// - one Feature of kind "peak" per peak, row by row from the top, each row from the
//   left: a Point on the peak's centre with its "height".
// Every coordinate is a multiple of 1/512 and written exactly; heights and lengths are
// written as the shortest decimals that read back as the same double. One line for the
// collection's members and one for each feature; the same bytes for the same map.
QByteArray encodeGeoJson(const IslandMap& map, bool contours,
                         std::optional<MapNumber> number = std::nullopt);

}  // namespace orvalis

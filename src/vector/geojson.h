#pragma once

#include <QByteArray>

#include <optional>

#include "map/island_map.h"
#include "vector/map_place.h"

namespace orvalis {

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
//
// With a placement, the same features in WGS 84 instead, as RFC 7946 wants them: every
// position the longitude and latitude of its point of the plane, rounded to 7 decimals
// (about a centimetre); every ring wound so that, with north up, outer rings and rings
// around higher ground turn counter-clockwise and holes clockwise (a contour keeps its
// higher ground on the left); the "bbox" the whole grid's extent in degrees; and a
// "place" member with the CRS, origin and cell size in place of "plane".
QByteArray encodeGeoJson(const IslandMap& map, bool contours,
                         std::optional<MapNumber> number = std::nullopt,
                         const WorldPlacement* placement = nullptr);

}  // namespace orvalis

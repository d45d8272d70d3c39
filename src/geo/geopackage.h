#pragma once

#include <QByteArray>

#include "geo/map_projection.h"
#include "map/island_map.h"

namespace orvalis {

// The map's features as a GeoPackage in the projection's CRS, one layer a kind, with
// the properties the GeoJSON gives them ("kind", "height", "cells", "length"), in the
// GeoJSON's order:
// - "land": one MultiPolygon of the land along height 0, lakes as its holes;
// - "contours", with contours: one MultiLineString per colour band's floor, -1 to 5;
// - "rivers": one LineString per river line through its cells' centres;
// - "peaks": one Point per peak, on its cell's centre.
// Each point of the plane is placed as the projection's place says; rings are wound
// as the GeoJSON winds them, counter-clockwise around what they enclose with north up.
QByteArray encodeGeoPackage(const IslandMap& map, bool contours, const MapProjection& projection);

}  // namespace orvalis

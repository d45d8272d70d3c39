#pragma once

#include <QByteArray>

#include <optional>

#include "map/island_map.h"
#include "platform/color.h"
#include "vector/map_place.h"

namespace orvalis {

// The monochrome map drawn as vectors, as an SVG document with a viewBox of
// 320 x 320 cells and a size of 320 * scale pixels: the sea and the border in
// background, the land in grey within the drawn area (x and y from 2 to 318), its
// shore halfway between land and sea cells, the coastline a black band one cell wide
// on the sea side of it, rivers on land as black lines one cell wide through the river
// cells' centres, land cells enclosed by river cells as white squares, and each
// peak's marker as a black triangle of the marker's own area, all of them only on land.
// Rasterised at 320 pixels it differs from DrawMonoMap's picture only along the edges
// of what is drawn.
//
// What a vector editor shows as layers are groups with ids: "lakes" (the water that
// land encloses, in the background beneath the land, islets in lakes left out),
// "land" (the land with the coastline), "rivers" (a path per river line, as the
// GeoJSON's, and the enclosed cells, id "between-rivers") and "peaks" (a path per
// peak). The <title> names the seed and the map where they are given.
QByteArray encodeMonoSvg(const IslandMap& map, Color background, int scale = 1,
                         std::optional<MapNumber> number = std::nullopt);

// The colour map drawn as vectors in the same frame: the deep sea, then each colour
// band's region on top of the one below it, its edges halfway between cells in and
// out of it, then the rivers as lines one cell wide in their light blue, and the cells
// inside wide rivers (all four sideways neighbours river cells too) as squares.
//
// Its groups: "lakes" (in the deep sea's colour beneath the shallows, which cover all
// but their deepest parts), "sea" (the shallow sea's band), "land" (the band above
// height 0), "contours" (the bands above 1 to 5) and "rivers" (a path per river line,
// and the cells inside wide rivers, id "wide-rivers").
QByteArray encodeColorSvg(const IslandMap& map, int scale = 1,
                          std::optional<MapNumber> number = std::nullopt);

}  // namespace orvalis

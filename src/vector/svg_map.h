#pragma once

#include <QByteArray>

#include "map/island_map.h"
#include "platform/color.h"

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
QByteArray encodeMonoSvg(const IslandMap& map, Color background, int scale = 1);

// The colour map drawn as vectors in the same frame: the deep sea, then each colour
// band's region on top of the one below it, its edges halfway between cells in and
// out of it, then the rivers as lines one cell wide in their light blue, and the cells
// inside wide rivers (all four sideways neighbours river cells too) as squares.
QByteArray encodeColorSvg(const IslandMap& map, int scale = 1);

}  // namespace orvalis

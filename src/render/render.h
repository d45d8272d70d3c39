#pragma once

#include "map/island_map.h"
#include "map/progress.h"
#include "platform/surface.h"

namespace orvalis {

// Paints the colour map into picture1: one pixel per cell, by height band, rivers
// in light blue. Sets every pixel once and never clears first. Its ticks, in the
// window's background colour at columns 0 to 319, leave the progress strip blank.
void DrawColorMap(const IslandMap& map, Surface& picture1, ProgressSink& progress);

// Clears picture2 to its background colour, then paints the monochrome map over
// the cells with x and y from 2 to 317: grey land, a black coastline on the sea
// side, black river edges, white cells enclosed by river, black peak triangles.
void DrawMonoMap(const IslandMap& map, Surface& picture2, ProgressSink& progress);

// The colour of cell (x, y) in the colour map.
Color colorMapColor(float height, bool river);

}  // namespace orvalis

#pragma once

#include "map/island_map.h"
#include "map/progress.h"
#include "platform/random_source.h"
#include "platform/surface.h"

namespace orvalis {

// One make-map run: builds a new island on the map in place and paints both
// pictures from it. Draws from the random source only in ScatterBumps and
// TraceRivers, so successive runs continue one random sequence. Showing the colour
// view afterwards is the caller's business.
void MakeMap(IslandMap& map, RandomSource& random, ProgressSink& progress, Surface& colorPicture,
             Surface& monoPicture);

// The first half of MakeMap, every phase that draws random numbers: clears the river
// flags, shapes the island, scatters the bumps and traces the rivers. Runs of it must
// come in map order; the rest of a map depends on nothing but the grids.
void MakeTerrain(IslandMap& map, RandomSource& random, ProgressSink& progress);

// The second half of MakeMap, after MakeTerrain: smoothing, peaks and both pictures.
void FinishMap(IslandMap& map, ProgressSink& progress, Surface& colorPicture, Surface& monoPicture);

// FinishMap without the pictures: smoothing and peaks, after which the grids are those
// of the whole run, for a caller that draws no pictures.
void FinishGrids(IslandMap& map, ProgressSink& progress);

}  // namespace orvalis

#pragma once

#include "map/island_map.h"
#include "map/progress.h"
#include "platform/random_source.h"

namespace orvalis {

// The generation phases of a make-map run, in the order MakeMap calls them.
// Each works on the map in place.

// Writes the island cone into every cell of HeightMap.
void ShapeIsland(IslandMap& map);

// Raises or lowers HeightMap by one random disc on each of 55 x 55 lattice points.
// Two draws per disc; one tick per lattice column.
void ScatterBumps(IslandMap& map, RandomSource& random, ProgressSink& progress);

// Starts up to 64 rivers at random cells higher than 1 and walks each towards the
// lowest of ten random probes per step, marking RiverMap. One tick per attempt.
void TraceRivers(IslandMap& map, RandomSource& random, ProgressSink& progress);

// One in-place smoothing pass over the inner cells that also lowers them along the
// rivers. One tick per column.
void SmoothAndCarve(IslandMap& map, ProgressSink& progress);

// Marks every cell above 3 that no cell within 10 along both axes tops.
// One tick per column.
void FindPeaks(IslandMap& map, ProgressSink& progress);

}  // namespace orvalis

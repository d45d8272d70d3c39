#include "reference/reference.h"

namespace orvalis::reference {

void MakeMap(IslandMap& map, RandomSource& random, ProgressSink& progress, Surface& picture1,
             Surface& picture2) {
    map.RiverMap.fill(false);
    ShapeIsland(map);
    ScatterBumps(map, random, progress);
    TraceRivers(map, random, progress);
    SmoothAndCarve(map, progress);
    FindPeaks(map, progress);
    DrawMonoMap(map, picture2, progress);
    DrawColorMap(map, picture1, progress);
}

}  // namespace orvalis::reference

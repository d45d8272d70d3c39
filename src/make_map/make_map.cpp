#include "make_map/make_map.h"

#include "map/phases.h"
#include "render/render.h"

namespace orvalis {

void MakeMap(IslandMap& map, RandomSource& random, ProgressSink& progress, Surface& colorPicture,
             Surface& monoPicture) {
    MakeTerrain(map, random, progress);
    FinishMap(map, progress, colorPicture, monoPicture);
}

void MakeTerrain(IslandMap& map, RandomSource& random, ProgressSink& progress) {
    map.RiverMap.fill(false);
    ShapeIsland(map);
    ScatterBumps(map, random, progress);
    TraceRivers(map, random, progress);
}

void FinishMap(IslandMap& map, ProgressSink& progress, Surface& colorPicture,
               Surface& monoPicture) {
    FinishGrids(map, progress);
    DrawMonoMap(map, monoPicture, progress);
    DrawColorMap(map, colorPicture, progress);
}

void FinishGrids(IslandMap& map, ProgressSink& progress) {
    SmoothAndCarve(map, progress);
    FindPeaks(map, progress);
}

}  // namespace orvalis

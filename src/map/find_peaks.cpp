// FindPeaks: marks as a peak every cell with x and y from 10 to 309 that is above 3
// and that no cell of the 21 x 21 square about it tops; every other cell of that
// band is cleared.

#include <algorithm>

#include "map/phases.h"
#include "simd/dispatch.h"

namespace orvalis {

namespace {

constexpr int First = 10;
constexpr int Last = MapSize - 11;  // 309
constexpr int Reach = 10;           // the square is 21 x 21
constexpr float PeakMinHeight = 3;

}  // namespace

}  // namespace orvalis

#define ORVALIS_KERNELS "map/find_peaks_kernels.h"
#include "simd/foreach_build.h"

namespace orvalis {

namespace {

ORVALIS_EXPORT(FindPeaksIn, findPeaks);

}  // namespace

// A cell is a peak exactly when it is above 3 and no cell of its square is strictly
// higher; the order of the scan decides only the work (see find_peaks_kernels.h).
// Cells with x and y from 10 to 309 are written, and no others.
void FindPeaks(IslandMap& map, ProgressSink& progress) {
    FindPeaksIn.chosen()(map.HeightMap, map.PeakMap.cells().data(), progress);
}

}  // namespace orvalis

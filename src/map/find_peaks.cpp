// FindPeaks: marks as a peak every cell with x and y from 10 to 309 that is above 3
// and that no cell of the 21 x 21 square about it tops; every other cell of that
// band is cleared.

#include <algorithm>
#include <array>
#include <cstdint>

#include "map/phases.h"
#include "simd/dispatch.h"

namespace orvalis {

namespace {

constexpr int First = 10;
constexpr int Last = MapSize - 11;  // 309
constexpr int Reach = 10;           // the square is 21 x 21
constexpr float PeakMinHeight = 3;

// The band's columns go down in runs of sixteen cells; the last run starts at row
// 294 and overlaps the one before.
constexpr int Run = 16;
constexpr int RunsPerColumn = (Last - First + Run) / Run;  // 19
// The band goes in blocks of 30 columns.
constexpr int BlockColumns = 30;
static_assert((Last - First + 1) % BlockColumns == 0);

// What the scan of a block hands on, as lists: the columns with a cell above 3, each
// as the index of its first cell, with their runs that have one as bits; then the
// runs with cells that top their four neighbours, each as the index of its first
// cell, with those cells as bits. One entry past the last of each holds no bits.
struct PeakLists {
    std::array<std::uint32_t, BlockColumns + 1> highColumns;
    std::array<std::uint32_t, BlockColumns + 1> highRunBits;
    std::array<std::uint32_t, BlockColumns * RunsPerColumn + 1> candidateRuns;
    std::array<std::uint32_t, BlockColumns * RunsPerColumn + 1> candidateLanes;
};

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

// SmoothAndCarve: one pass over the inner cells, x from 2 to 317 and then y, in
// place: each cell becomes half itself plus an eighth of its four neighbours (the
// left and upper ones already done), in double precision, and is then lowered by
// 0.125 once for each river cell in its 5 x 5 square while it is at least 0.2 high.
//
// The fast form rests on two ideas, neither of which changes a bit.
//
// Carving: a cell is lowered once for each river cell of its 5 x 5 square for as
// long as it is at least 0.2 high, so the number of lowerings is the smaller of the
// square's river count and the steps it takes to fall below 0.2. The counts come
// from one box sum of the river grid (river_counts_kernels.h). One by one, the
// lowerings are the same double subtractions rounded once each. In vectors they
// take no loop: for 0.2 <= h < 2^21 each lowering h - 0.125 is exact (0.125 is a
// multiple of h's last place and the difference fits in a float), so after m
// lowerings h is h - m / 8, and the lowerings stop after k = floor(8 h - (8 * 0.2f
// - 1)) of them (the count of j with h - j / 8 >= 0.2f, found exactly in double)
// or when the river count n runs out: m = max(0, min(k, n)). Below 0.2f that gives
// m = 0. The carved height is a float already, so rounding it to one changes
// nothing. Higher cells, and NaN, go through the plain loop.
//
// Wavefront: each cell needs its left and upper neighbours after they are done and
// its right and lower ones before, so cell (x, y) depends only on cells with a
// smaller x + y. A band of columns is swept with column x0 + i working on row t - i
// at step t: the cells of one step are independent and their long chains of double
// operations overlap, while every cell still reads exactly the values that the
// plain column-by-column sweep would show it. Each column's tick is drawn before
// its band starts. Each column of a band takes a lane of a vector
// (smooth_and_carve_kernels.h).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "map/phases.h"
#include "simd/dispatch.h"

namespace orvalis {

namespace {

constexpr int First = 2;
constexpr int Last = MapSize - 3;  // 317
constexpr float CarveMinHeight = 0.2f;
constexpr double CarveDepth = 0.125;

using BoxSums = void (*)(const std::uint8_t*, std::uint8_t*);

// The counts live as long as the thread: the cells riverCounts never writes stay 0,
// as the vector sweeps, which read a few of them, need.
const std::uint8_t* riverCounts(const Grid<bool>& river, BoxSums boxSumsOf) {
    static_assert(sizeof(bool) == 1);
    static thread_local const auto counts = std::make_unique<std::uint8_t[]>(Grid<bool>::CellCount);
    const auto* flags = reinterpret_cast<const std::uint8_t*>(river.cells().data());
    boxSumsOf(flags, counts.get());
    return counts.get();
}

// h lowered by 0.125 for each of n river cells while it is at least 0.2 high, one
// lowering at a time, exactly as the rules say.
inline float carveOneByOne(float h, int n) {
    for (; n > 0 && h >= CarveMinHeight; --n) {
        h = static_cast<float>(static_cast<double>(h) - CarveDepth);
    }
    return h;
}

// Where each lane of a band of Lanes columns reads and writes. Lane i at step s is
// row s + FirstStep - i of column x0 + i. Lane `lanes` is the right neighbour of
// the band's last column; lanes past it read zeros and write nothing. Rows outside
// a column read its neighbour's cells, which only idle lanes see. The row flags for
// lanes that write nothing start at NoRowsAt, past the flags of every row, with
// eight more after it.
template <int Lanes>
struct BandPlaces {
    static constexpr int FirstStep = First - 1;  // the step at which lane 0 is on row 1
    // Steps 0 to Last + Lanes - 2: at the last, lane Lanes - 1 is on row 317.
    static constexpr int Chunks = (Last + Lanes - 1 + 7) / 8;
    // Block Chunks holds the lower neighbours of the last chunk's last step.
    static constexpr int Blocks = Chunks + 1;
    static constexpr int NoRowsAt = Lanes + 8 * Blocks + 8;
    static constexpr int ZeroLength = Lanes + 8 * (Blocks + 1);
    alignas(32) static constexpr float ZeroColumn[ZeroLength] = {};
    static constexpr std::uint8_t NoCounts[ZeroLength] = {};

    void place(float* heights, const std::uint8_t* counts, int x0, int laneCount) {
        lanes = laneCount;
        for (int i = 0; i < Lanes; ++i) {
            const std::ptrdiff_t column = std::ptrdiff_t{x0 + i} * MapSize + FirstStep - i;
            columns[i] = i <= lanes ? heights + column : ZeroColumn + Lanes + FirstStep - i;
            countColumns[i] = i < lanes ? counts + column : NoCounts + Lanes + FirstStep - i;
            // A lane that writes nothing still needs a pointer inside the grid.
            outColumns[i] = i < lanes ? heights + column : heights + MapSize * First;
            rowMaskAt[i] = i < lanes ? Lanes + FirstStep - i : NoRowsAt;
        }
        // The columns either side of the band, each copied as one stretch (plain
        // loops, which the compiler turns into vector copies): step s reads row
        // s + FirstStep of the left one and row s + FirstStep - Lanes of the right
        // one, or 0 where that row is outside the grid.
        constexpr int Steps = 8 * Blocks;
        const float* const left = heights + Grid<float>::index(x0 - 1, FirstStep);
        constexpr int LeftRows = std::min(Steps, MapSize - FirstStep);
        std::copy_n(left, LeftRows, leftOfBand);
        std::fill(leftOfBand + LeftRows, leftOfBand + Steps, 0.0);
        constexpr int RightFrom = Lanes - FirstStep;  // the step on row 0
        constexpr int RightTo = std::min(Steps, MapSize + RightFrom);
        std::fill(rightOfBand, rightOfBand + RightFrom, 0.0f);
        if (Lanes <= lanes) {
            std::copy(heights + Grid<float>::index(x0 + Lanes, 0),
                      heights + Grid<float>::index(x0 + Lanes, RightTo - RightFrom),
                      rightOfBand + RightFrom);
        } else {
            std::fill(rightOfBand + RightFrom, rightOfBand + RightTo, 0.0f);
        }
        std::fill(rightOfBand + RightTo, rightOfBand + Steps, 0.0f);
        std::fill_n(rivers, Blocks, false);
    }

    double leftOfBand[8 * Blocks] = {};  // the finished column x0 - 1, row t at step t - 1
    float rightOfBand[8 * Blocks] = {};  // the starting height of lane Lanes at step s
    bool rivers[Blocks] = {};            // whether block b has any river count
    const float* columns[Lanes] = {};
    const std::uint8_t* countColumns[Lanes] = {};
    float* outColumns[Lanes] = {};
    int rowMaskAt[Lanes] = {};
    int lanes = Lanes;
};

}  // namespace

}  // namespace orvalis

#define ORVALIS_KERNELS "map/smooth_and_carve_kernels.h"
#include "simd/foreach_build.h"

namespace orvalis {

namespace {

ORVALIS_EXPORT(SmoothAndCarveIn, smoothAndCarve);

}  // namespace

void SmoothAndCarve(IslandMap& map, ProgressSink& progress) {
    SmoothAndCarveIn.chosen()(map, progress);
}

}  // namespace orvalis

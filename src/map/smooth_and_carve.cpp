#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "map/phases.h"

namespace orvalis {

namespace {

constexpr int First = 2;
constexpr int Last = MapSize - 3;  // 317
constexpr float CarveMinHeight = 0.2f;
constexpr double CarveDepth = 0.125;
// Columns worked on together along the wavefront; enough independent cells to hide
// the latency of one cell's chain of double operations.
constexpr int Lanes = 16;

// The number of river cells in the 5 x 5 square about every cell with x and y from
// 2 to 317, in the grid's storage order: a sum of five rows then of five columns,
// sixteen cells at a time. Other cells hold garbage.
std::unique_ptr<std::uint8_t[]> riverCounts(const Grid<bool>& river) {
    static_assert(sizeof(bool) == 1);
    const auto* flags = reinterpret_cast<const std::uint8_t*>(river.cells().data());
    auto columnSums = std::make_unique_for_overwrite<std::uint8_t[]>(Grid<bool>::CellCount);
    auto counts = std::make_unique_for_overwrite<std::uint8_t[]>(Grid<bool>::CellCount);
    // Chunks of 16 rows from row 2; the last one ends on row 317 and overlaps the one
    // before it, so no read leaves the column.
    constexpr int Chunks = (Last - First + 1 + 15) / 16;
    const auto chunkRow = [](int chunk) { return std::min(First + 16 * chunk, Last - 15); };
    const auto load = [](const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    for (int x = 0; x < MapSize; ++x) {
        for (int chunk = 0; chunk < Chunks; ++chunk) {
            const std::size_t at = Grid<bool>::index(x, chunkRow(chunk));
            __m128i sum = load(flags + at - 2);
            for (int k = -1; k <= 2; ++k) {
                sum = _mm_add_epi8(sum, load(flags + at + k));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(columnSums.get() + at), sum);
        }
    }
    for (int x = First; x <= Last; ++x) {
        for (int chunk = 0; chunk < Chunks; ++chunk) {
            const std::size_t at = Grid<bool>::index(x, chunkRow(chunk));
            __m128i sum = load(columnSums.get() + at - 2 * MapSize);
            for (int u = -1; u <= 2; ++u) {
                sum = _mm_add_epi8(sum, load(columnSums.get() + at + u * MapSize));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(counts.get() + at), sum);
        }
    }
    return counts;
}

// One cell, read and written in place exactly as the rules say.
inline void smoothAndCarveCell(float* heights, const std::uint8_t* counts, std::size_t at) {
    const double left = heights[at - MapSize];
    const double right = heights[at + MapSize];
    const double up = heights[at - 1];
    const double down = heights[at + 1];
    float h = static_cast<float>(static_cast<double>(heights[at]) * 0.5 +
                                 (left + right + up + down) * 0.125);
    for (int n = counts[at]; n > 0 && h >= CarveMinHeight; --n) {
        h = static_cast<float>(static_cast<double>(h) - CarveDepth);
    }
    heights[at] = h;
}

}  // namespace

// Two tricks, neither of which changes a bit.
//
// Carving: a cell is lowered once for each river cell of its 5 x 5 square for as
// long as it is at least 0.2 high, so the number of lowerings is the smaller of the
// square's river count and the steps it takes to fall below 0.2. The counts come
// from one box sum of the river grid; the lowerings are still the same double
// subtractions rounded once, made one by one.
//
// Wavefront: each cell needs its left and upper neighbours after they are done and
// its right and lower ones before, so cell (x, y) depends only on cells with a
// smaller x + y. A band of Lanes columns is swept with column x0 + i working on row
// t - i at step t: the cells of one step are independent and their long chains of
// double operations overlap, while every cell still reads exactly the values that
// the plain column-by-column sweep would show it. Each column's tick is drawn
// before its band starts.
void SmoothAndCarve(IslandMap& map, ProgressSink& progress) {
    float* const heights = map.HeightMap.cells().data();
    const auto counts = riverCounts(map.RiverMap);

    for (int x0 = First; x0 <= Last; x0 += Lanes) {
        const int lanes = std::min(Lanes, Last - x0 + 1);
        for (int i = 0; i < lanes; ++i) {
            progress.DrawTick(x0 + i - 1, colors::SmoothTick);
        }
        for (int t = First; t <= Last + lanes - 1; ++t) {
            if (lanes == Lanes && t - (Lanes - 1) >= First && t <= Last) {
                for (int i = 0; i < Lanes; ++i) {
                    smoothAndCarveCell(heights, counts.get(), Grid<float>::index(x0 + i, t - i));
                }
                continue;
            }
            for (int i = 0; i < lanes; ++i) {
                const int y = t - i;
                if (y >= First && y <= Last) {
                    smoothAndCarveCell(heights, counts.get(), Grid<float>::index(x0 + i, y));
                }
            }
        }
    }
}

}  // namespace orvalis

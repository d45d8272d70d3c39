// FindPeaks in vectors, one source for every build (see simd/foreach_build.h). No
// include guard.

// isTopOfSquare a column of the square at a time: its 21 cells are read as runs of
// WordLanes that overlap, which only reads some cells twice in an "any cell is
// higher" test. lessThan is the scan's own "<", NaN included.
inline bool isTopOfSquareInVectors(const Grid<float>& height, int x, int y) {
    constexpr int Side = 2 * Reach + 1;
    constexpr int Runs = (Side + WordLanes - 1) / WordLanes;
    static_assert(Runs >= 2);
    const float* column = height.cells().data() + Grid<float>::index(x - Reach, y);
    const Floats h = splatFloats(height(x, y));
    for (int i = 0; i < Side; ++i, column += MapSize) {
        Lanes higher = lessThan(h, loadFloats(column - Reach));
#pragma GCC unroll 8
        for (int run = 1; run < Runs; ++run) {
            const int from = -Reach + run * (Side - WordLanes) / (Runs - 1);
            higher = eitherLanes(higher, lessThan(h, loadFloats(column + from)));
        }
        if (laneBits(higher) != 0) {
            return false;
        }
    }
    return true;
}

#if ORVALIS_BUILD == ORVALIS_AVX512

// The AVX-512 build runs the AVX2 kernel, which was the faster there
// (docs/performance.md).
using avx2::findPeaks;

#else

// Runs of sixteen cells down each column: a run at most 3 high, as nearly all are,
// is only cleared, and only a run with a cell above 3 takes the tests against the
// four neighbours, which lie in the square (a cell that fails either cannot be a
// peak; "not less than" treats every value as the scan's "<" does). The few cells
// left pay for the scan of the whole square. Each run's flags are written by one
// sixteen-byte store, which also clears the column: the last run starts at row 294,
// overlaps the one before and writes the same flags there again.
//
// A column first notes which of its runs have a cell above 3, in one mask and with
// no branch, and clears all its runs; then it visits only those. Where a branch per
// run would go one way or the other as the island's high ground begins and ends down
// each column, mostly mispredicted on a new map, the loop over the mask leaves one
// misprediction a column at most.
//
// Aligned to a cache line: where the linker happened to put it moved the SSE2 build's
// time by a third with the very same code (docs/performance.md).
__attribute__((aligned(64))) inline void findPeaks(const Grid<float>& height, bool* peaks,
                                                   ProgressSink& progress) {
    constexpr int Run = 16;
    constexpr int Vectors = Run / WordLanes;
    constexpr int Runs = (Last - First + Run) / Run;
    static_assert(Runs <= 32);
    constexpr auto rowOf = [](int run) { return std::min(First + Run * run, Last - (Run - 1)); };
    const Floats minHeight = splatFloats(PeakMinHeight);
    for (int x = First; x <= Last; ++x) {
        progress.DrawTick(x - 9, colors::PeakTick);
        const float* const column = height.cells().data() + Grid<float>::index(x, 0);
        bool* const columnFlags = peaks + Grid<bool>::index(x, 0);
        std::uint32_t highRuns = 0;
#pragma GCC unroll 20
        for (int run = 0; run < Runs; ++run) {
            Lanes above = greaterThan(loadFloats(column + rowOf(run)), minHeight);
#pragma GCC unroll 4
            for (int v = 1; v < Vectors; ++v) {
                above = eitherLanes(
                    above, greaterThan(loadFloats(column + rowOf(run) + WordLanes * v), minHeight));
            }
            highRuns |= (laneBits(above) != 0 ? 1u : 0u) << run;
            storeFlags16(columnFlags + rowOf(run), 0);
        }
        for (; highRuns != 0; highRuns &= highRuns - 1) {
            const int y = rowOf(__builtin_ctz(highRuns));
            const float* const cells = column + y;
            unsigned candidates = 0;
#pragma GCC unroll 4
            for (int v = 0; v < Vectors; ++v) {
                const float* const at = cells + WordLanes * v;
                const Floats h = loadFloats(at);
                Lanes candidate = greaterThan(h, minHeight);
                candidate = keepNotLessThan(candidate, h, loadFloats(at - 1));
                candidate = keepNotLessThan(candidate, h, loadFloats(at + 1));
                candidate = keepNotLessThan(candidate, h, loadFloats(at - MapSize));
                candidate = keepNotLessThan(candidate, h, loadFloats(at + MapSize));
                candidates |= laneBits(candidate) << (WordLanes * v);
            }
            unsigned tops = candidates;
            for (unsigned lanes = candidates; lanes != 0; lanes &= lanes - 1) {
                const int lane = __builtin_ctz(lanes);
                if (!isTopOfSquareInVectors(height, x, y + lane)) {
                    tops &= ~(1u << lane);
                }
            }
            storeFlags16(columnFlags + y, tops);
        }
    }
}

#endif

// FindPeaks in vectors, one source for every build (see simd/foreach_build.h). No
// include guard.

// Whether no cell of the square about `cell` is higher, a column of the square at a
// time: its 21 cells are read as runs of WordLanes that overlap, which only reads
// some cells twice in an "any cell is higher" test. lessThan is the scan's own "<",
// NaN included.
inline bool isTopOfSquareInVectors(const float* cell) {
    constexpr int Side = 2 * Reach + 1;
    constexpr int Runs = (Side + WordLanes - 1) / WordLanes;
    static_assert(Runs >= 2);
    const float* column = cell - Reach * MapSize;
    const Floats h = splatFloats(*cell);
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

// In three passes, each a loop over a list, with no branch that the heights send one
// way or the other but the scan of a square, which ends at its first higher cell. On
// a new map, branches on the heights (whether a run has a candidate, how many, where
// a column's last high run is) went either way and were most of what the phase took.
//
// 1. Each column's runs of sixteen cells are cleared by one sixteen-byte store each
//    (the last run starts at row 294 and overlaps the one before), and a column with
//    runs that have a cell above 3 goes on a list with those runs as bits.
// 2. On each of those runs in turn, the cells above 3 that are not lower than their
//    four neighbours, which lie in the square (a cell that fails either test cannot
//    be a peak; "not less than" treats every value as the scan's "<" does), are the
//    candidates; a run that has any goes on a second list with them as bits.
// 3. Each candidate in turn takes the scan of its whole square, and a top is marked.
//    A cell of the two runs that overlap may be scanned, and marked, twice.
// A cell is a peak exactly when it is above 3 and no cell of its square is strictly
// higher, so the order in which the cells are taken decides nothing. The band goes
// through the three passes in blocks of columns, so that each pass finds the heights
// that the one before it read still in the cache; a square reaches into the next
// block, which only reads heights there.
//
// Aligned to a cache line: where the linker happened to put it moved the SSE2 build's
// time by a third with the very same code (docs/performance.md).
__attribute__((aligned(64))) inline void findPeaks(const Grid<float>& height, bool* peaks,
                                                   ProgressSink& progress) {
    constexpr int Vectors = Run / WordLanes;
    static_assert(RunsPerColumn <= 32);
    constexpr auto rowOf = [](int run) { return std::min(First + Run * run, Last - (Run - 1)); };
    static constexpr auto rowOfRun = [rowOf] {
        std::array<std::uint16_t, RunsPerColumn> rows{};
        for (int run = 0; run < RunsPerColumn; ++run) {
            rows[run] = static_cast<std::uint16_t>(rowOf(run));
        }
        return rows;
    }();
    const float* const cells = height.cells().data();
    const Floats minHeight = splatFloats(PeakMinHeight);

    for (int blockStart = First; blockStart <= Last; blockStart += BlockColumns) {
        PeakLists lists;
        std::uint32_t* const highColumns = lists.highColumns.data();
        std::uint32_t* const highRunBits = lists.highRunBits.data();
        int highColumnCount = 0;
        int highRunCount = 0;
        for (int x = blockStart; x < blockStart + BlockColumns; ++x) {
            progress.DrawTick(x - 9, colors::PeakTick);
            const float* const column = cells + Grid<float>::index(x, 0);
            bool* const columnFlags = peaks + Grid<bool>::index(x, 0);
            std::uint32_t highRuns = 0;
#pragma GCC unroll 20
            for (int run = 0; run < RunsPerColumn; ++run) {
                Lanes above = greaterThan(loadFloats(column + rowOf(run)), minHeight);
#pragma GCC unroll 4
                for (int v = 1; v < Vectors; ++v) {
                    above = eitherLanes(
                        above,
                        greaterThan(loadFloats(column + rowOf(run) + WordLanes * v), minHeight));
                }
                highRuns |= (laneBits(above) != 0 ? 1u : 0u) << run;
                storeFlags16(columnFlags + rowOf(run), 0);
            }
            highColumns[highColumnCount] = static_cast<std::uint32_t>(Grid<float>::index(x, 0));
            highRunBits[highColumnCount] = highRuns;
            highColumnCount += highRuns != 0 ? 1 : 0;
            highRunCount += __builtin_popcount(highRuns);
        }
        highRunBits[highColumnCount] = 0;

        // One high run a turn: the next column's runs come in, without a branch, when the
        // column's last run is taken.
        std::uint32_t* const candidateRuns = lists.candidateRuns.data();
        std::uint32_t* const candidateLanes = lists.candidateLanes.data();
        int candidateRunCount = 0;
        int candidateCount = 0;
        int column = 0;
        std::uint32_t runs = highRunBits[0];
        for (int i = 0; i < highRunCount; ++i) {
            const std::uint32_t start =
                highColumns[column] + static_cast<std::uint32_t>(rowOfRun[__builtin_ctz(runs)]);
            const float* const run = cells + start;
            unsigned candidates = 0;
#pragma GCC unroll 4
            for (int v = 0; v < Vectors; ++v) {
                const float* const at = run + WordLanes * v;
                const Floats h = loadFloats(at);
                Lanes candidate = greaterThan(h, minHeight);
                candidate = keepNotLessThan(candidate, h, loadFloats(at - 1));
                candidate = keepNotLessThan(candidate, h, loadFloats(at + 1));
                candidate = keepNotLessThan(candidate, h, loadFloats(at - MapSize));
                candidate = keepNotLessThan(candidate, h, loadFloats(at + MapSize));
                candidates |= laneBits(candidate) << (WordLanes * v);
            }
            candidateRuns[candidateRunCount] = start;
            candidateLanes[candidateRunCount] = candidates;
            candidateRunCount += candidates != 0 ? 1 : 0;
            candidateCount += __builtin_popcount(candidates);
            runs &= runs - 1;
            const std::uint32_t nextColumn = runs == 0 ? 1u : 0u;
            column += static_cast<int>(nextColumn);
            runs |= highRunBits[column] & (0u - nextColumn);
        }
        candidateLanes[candidateRunCount] = 0;
        // One candidate a turn: the next run's lanes come in, without a branch, when the
        // run's last lane is taken.
        int entry = 0;
        unsigned lanes = candidateLanes[0];
        for (int i = 0; i < candidateCount; ++i) {
            const std::uint32_t cell =
                candidateRuns[entry] + static_cast<std::uint32_t>(__builtin_ctz(lanes));
            if (isTopOfSquareInVectors(cells + cell)) {
                peaks[cell] = true;
            }
            lanes &= lanes - 1;
            const unsigned nextRun = lanes == 0 ? 1u : 0u;
            entry += static_cast<int>(nextRun);
            lanes |= candidateLanes[entry] & (0u - nextRun);
        }
    }
}

#endif

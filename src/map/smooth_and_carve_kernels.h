// SmoothAndCarve in vectors (see simd/foreach_build.h): the river counts for every
// build (river_counts_kernels.h), and the wavefront sweep of smooth_and_carve.cpp
// in bands, one source for every build. No include guard.
//
// A band of BandLanes columns, one lane each, is swept in steps; lane i at step s
// works on row s + FirstStep - i of column x0 + i (BandPlaces). The lanes sit in
// Regs registers of doubles, and where each lane sits is the one thing that differs
// between the builds, for it decides how a lane reaches its neighbours' values:
// - AVX-512, lanes in order: lane i is place i % 8 of register i / 8. A register's
//   left neighbours are its own lanes of the step before moved up one place, with
//   the last lane of the register before coming in below, and its right ones
//   likewise: one lane rotate across two registers each (laneUp, laneDown).
// - SSE2 and AVX2, lanes round robin: lane i is place i / Regs of register i % Regs, so lane
//   i - 1 sits at the same place of register q - 1, and the left neighbours of
//   register q are simply register q - 1 as it was after the step before. AVX2 has
//   no cheap move across a whole register, and only register 0 needs one (SSE2's
//   two-lane registers the same, which keeps one source for both): its left
//   neighbours are the last register moved up one place, with the finished column
//   left of the band below; the right neighbours of the last register are register
//   0 moved down one place, with the column right of the band above.
// Where a lane sits changes no operand: every cell still reads the same neighbours,
// added in the same order.
//
// The rest is the same for both:
// - The band is read in, swept and written back eight steps at a time: while the
//   sweep works on block c, the blocks two ahead are turned into skewed rows (the
//   starting heights of each step, lane by lane) and the ones two behind written to
//   the grid. Those cells are rows no step in between reads, so working in place is
//   safe, and the turning fills the time that the sweep's chain of dependent
//   operations leaves idle.
// - Idle lanes, in the few blocks of eight steps at the band's ends (and past the
//   last column of a band narrower than BandLanes), work as if they were busy, on
//   whatever heights their places hold there (cells of the columns beside theirs,
//   or zeros), and their results are never written. None of those results reaches
//   a cell that is worked on: a cell's left neighbour is on its own row and its
//   upper one on the row before, so of the idle lanes' results only one on row 1 is
//   read, as the upper neighbour of row 2. That lane gets its starting height back.
// - A step in a block with river cells whose lanes have any river count carves in
//   closed form (carveInClosedForm) the registers that have one; the other steps
//   and registers are only smoothed. A cell with no river cell about it is never
//   lowered, whatever its height, so leaving it out changes no bit. A lane at or
//   above CarveExactBelow, or NaN, in a register that carves sends the whole step
//   through the plain loop, which gives every other lane the same bits as the
//   closed form and never happens on real maps.
// - The river counts stay bytes, turned round with byte shuffles and no branch (a
//   branch on whether a block has river cells is taken at random), and blocks are
//   told apart by a flag per block of eight steps.

#include "map/river_counts_kernels.h"

constexpr int Regs = 8;
constexpr int BandLanes = Regs * DoubleLanes;  // 16 on SSE2, 32 on AVX2, 64 on AVX-512

#if ORVALIS_BUILD == ORVALIS_AVX512

// Lanes in order.
constexpr int laneAt(int reg, int place) {
    return DoubleLanes * reg + place;
}
constexpr int regOf(int lane) {
    return lane / DoubleLanes;
}
constexpr int placeOf(int lane) {
    return lane % DoubleLanes;
}
// The left neighbours of the lanes of `up`, the results of the step before, from
// those and `before`, the results of the register before (or the column left of
// the band); the right neighbours of `down`, the starting heights of the next step,
// from those and `after`, the next register's (or the column right of the band).
inline Doubles leftNeighbours(Doubles up, Doubles before) {
    return laneUp(up, before);
}
inline Doubles rightNeighbours(Doubles down, Doubles after) {
    return laneDown(down, after);
}
// `before` for register 0 and `after` for the last register.
inline Doubles beforeFirst(Doubles, double leftOfBand) {
    return splatDoubles(leftOfBand);
}
inline Doubles afterLast(Doubles, double rightOfBand) {
    return splatDoubles(rightOfBand);
}
// Where each lane's starting height waits for its step: thirty-two registers leave
// room for them beside the results of the step before.
constexpr bool StartsInRegisters = true;

#else

// Lanes round robin.
constexpr int laneAt(int reg, int place) {
    return Regs * place + reg;
}
constexpr int regOf(int lane) {
    return lane % Regs;
}
constexpr int placeOf(int lane) {
    return lane / Regs;
}
inline Doubles leftNeighbours(Doubles, Doubles before) {
    return before;
}
inline Doubles rightNeighbours(Doubles, Doubles after) {
    return after;
}
// The last register's results moved up, and register 0's starting heights moved
// down.
inline Doubles beforeFirst(Doubles lastDone, double leftOfBand) {
    return laneUp(lastDone, splatDoubles(leftOfBand));
}
inline Doubles afterLast(Doubles firstDown, double rightOfBand) {
    return laneDown(firstDown, splatDoubles(rightOfBand));
}
// Where each lane's starting height waits for its step: sixteen registers are full
// with the results of the step before and the step's operands, and a store and a
// load are cheaper than converting again.
constexpr bool StartsInRegisters = false;

#endif

// 8 * 0.2f - 1, exact in double: the carve in closed form takes
// floor(8 h - CarveOffset) lowerings at most.
constexpr double CarveOffset = 8.0 * static_cast<double>(CarveMinHeight) - 1.0;
// Below 2^21 each lowering of a float by 0.125 is exact, as the closed form needs.
constexpr double CarveExactBelow = 2097152.0;

// h lowered for n river cells, in double (every value is a float), for
// CarveMinHeight <= h < CarveExactBelow; below CarveMinHeight it gives h. Both
// products are exact (by 8 and by CarveDepth), so fused they round as the separate
// operations would.
inline Doubles carveInClosedForm(Doubles h, Doubles n) {
    const Doubles steps =
        floorDoubles(mulSubDoubles(h, splatDoubles(8.0), splatDoubles(CarveOffset)));
    const Doubles lowerings = maxDoubles(minDoubles(steps, n), zeroDoubles());
    return negMulAddDoubles(lowerings, splatDoubles(CarveDepth), h);
}

// Whether any of a register's DoubleLanes river counts is not 0.
inline bool anyRiverCount(const std::uint8_t* counts) {
    std::uint64_t word = 0;
    std::memcpy(&word, counts, DoubleLanes);
    return word != 0;
}

// Eight runs of eight count bytes, from runAt(k) for k = 0 to 7, turned round into
// `turned`: turned[8 j + k] = runAt(k)[j]. Whether any is not 0. In 128-bit
// registers, which every build has.
#if ORVALIS_BUILD == ORVALIS_NEON
template <typename RunAt>
__attribute__((always_inline)) inline bool turnEightBytesIn(RunAt runAt, std::uint8_t* turned) {
    Ints bytes[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        bytes[k] = vcombine_u8(vld1_u8(runAt(k)), vdup_n_u8(0));
    }
    Ints pairs[4];
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
        pairs[p] = interleaveLow<8>(bytes[2 * p], bytes[2 * p + 1]);
    }
    const Ints quads[4] = {
        interleaveLow<16>(pairs[0], pairs[1]), interleaveHigh<16>(pairs[0], pairs[1]),
        interleaveLow<16>(pairs[2], pairs[3]), interleaveHigh<16>(pairs[2], pairs[3])};
    // Two rows to a register.
    const Ints rows[4] = {
        interleaveLow<32>(quads[0], quads[2]), interleaveHigh<32>(quads[0], quads[2]),
        interleaveLow<32>(quads[1], quads[3]), interleaveHigh<32>(quads[1], quads[3])};
    Ints any = zeroInts();
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
        storeInts(turned + 16 * p, rows[p]);
        any = bitOr(any, rows[p]);
    }
    return vmaxvq_u8(any) != 0;
}
#else
template <typename RunAt>
__attribute__((always_inline)) inline bool turnEightBytesIn(RunAt runAt, std::uint8_t* turned) {
    __m128i bytes[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        bytes[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(runAt(k)));
    }
    __m128i pairs[4];
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
        pairs[p] = _mm_unpacklo_epi8(bytes[2 * p], bytes[2 * p + 1]);
    }
    const __m128i quads[4] = {
        _mm_unpacklo_epi16(pairs[0], pairs[1]), _mm_unpackhi_epi16(pairs[0], pairs[1]),
        _mm_unpacklo_epi16(pairs[2], pairs[3]), _mm_unpackhi_epi16(pairs[2], pairs[3])};
    // Two rows to a register.
    const __m128i rows[4] = {
        _mm_unpacklo_epi32(quads[0], quads[2]), _mm_unpackhi_epi32(quads[0], quads[2]),
        _mm_unpacklo_epi32(quads[1], quads[3]), _mm_unpackhi_epi32(quads[1], quads[3])};
    __m128i any = _mm_setzero_si128();
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(turned + 16 * p), rows[p]);
        any = _mm_or_si128(any, rows[p]);
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xffff;
}
#endif

// In this file's own namespace, as BandPlaces, which the band holds, is.
namespace {

// Which of eight rows from y0 lie in 2 to 317: -1 or 0 at flags[BandLanes + y0] to
// BandLanes + y0 + 7. Lanes that write nothing look past the end, from
// BandPlaces::NoRowsAt, where there are none.
struct RowFlags {
    using Places = BandPlaces<BandLanes>;
    std::int32_t flags[Places::NoRowsAt + 8 * Places::Blocks + 8] = {};
    constexpr RowFlags() {
        for (int y = First; y <= Last; ++y) {
            flags[BandLanes + y] = -1;
        }
    }
};
constexpr RowFlags RowsToWrite{};

class Band {
    using Places = BandPlaces<BandLanes>;

public:
    // The turns work on groups of eight lanes: PerGroup registers.
    static constexpr int Groups = BandLanes / 8;
    static constexpr int PerGroup = Regs / Groups;
    static constexpr int FirstStep = Places::FirstStep;
    static constexpr int Chunks = Places::Chunks;
    static constexpr int Blocks = Places::Blocks;
    static constexpr int Ring = 4;

    void run(float* heights, const std::uint8_t* counts, int x0, int lanes) {
        places_.place(heights, counts, x0, lanes);
        for (int b = 0; b < 2; ++b) {
            for (int g = 0; g < Groups; ++g) {
                loadGroup(b, g);
            }
        }
        // Each lane's result of the step before, and its starting height at the next
        // step (or in starts_). The step's other operands are read from memory as they
        // are needed.
        Doubles done[Regs];
        Doubles here[Regs];
#pragma GCC unroll 8
        for (int q = 0; q < Regs; ++q) {
            done[q] = zeroDoubles();
            here[q] = toDoubles(loadHalfFloats(inRow(rowOf(skewed_, 0), q)));
            starts_[q] = here[q];
        }
        for (int c = 0; c < Chunks; ++c) {
            if (places_.rivers[c]) {
                if (hasRowOne(c)) {
                    chunk<true, true>(c, done, here);
                } else {
                    chunk<true, false>(c, done, here);
                }
            } else if (hasRowOne(c)) {
                chunk<false, true>(c, done, here);
            } else {
                chunk<false, false>(c, done, here);
            }
        }
        for (int b = std::max(0, Chunks - 2); b < Chunks; ++b) {
            for (int g = 0; g < Groups; ++g) {
                storeGroup(b, g, busy(b));
            }
        }
    }

private:
    // Rows of eight steps of each group of eight lanes, for the Ring blocks of eight
    // steps in flight: [block % Ring][group][step % 8][element]. Element k of group g
    // is place k % DoubleLanes of register PerGroup * g + k / DoubleLanes.
    template <typename T>
    using Rows = T[Ring][Groups][8][8];

    static constexpr int laneOfGroup(int g, int k) {
        return laneAt(PerGroup * g + k / DoubleLanes, k % DoubleLanes);
    }

    // The row of step s, and register q's lanes in a row. Steps are never negative:
    // taken unsigned, the divisions are shifts.
    template <typename T>
    static T* rowOf(Rows<T>& rows, int s) {
        const auto step = static_cast<unsigned>(s);
        return &rows[step / 8 % Ring][0][step % 8][0];
    }
    template <typename T>
    static T* inRow(T* row, int q) {
        return row + q / PerGroup * 64 + q % PerGroup * DoubleLanes;
    }

    // Steps 8b to 8b + 7 of group g into the skewed rows, with their river counts;
    // block b is marked if any of them is not 0.
    __attribute__((always_inline)) void loadGroup(int b, int g) {
        const int s0 = 8 * b;
        turnEightsIn([&](int k) { return places_.columns[laneOfGroup(g, k)] + s0; },
                     &skewed_[b % Ring][g][0][0]);
        places_.rivers[b] |=
            turnEightBytesIn([&](int k) { return places_.countColumns[laneOfGroup(g, k)] + s0; },
                             &counts_[b % Ring][g][0][0]);
    }

    // Whether every lane works on a cell at every step of block b.
    bool busy(int b) const {
        return places_.lanes == BandLanes && 8 * b + FirstStep - (BandLanes - 1) >= First &&
               8 * b + 7 + FirstStep <= Last;
    }

    // The results of steps 8b to 8b + 7 of group g written into their columns; rows
    // outside 2 to 317 are masked off, unless the whole block is inside them.
    __attribute__((always_inline)) void storeGroup(int b, int g, bool whole) {
        const int s0 = 8 * b;
        turnEightsOut(
            &results_[b % Ring][g][0][0],
            [&](int k) { return places_.outColumns[laneOfGroup(g, k)] + s0; }, whole,
            [&](int k) { return &RowsToWrite.flags[places_.rowMaskAt[laneOfGroup(g, k)] + s0]; });
    }

    // Whether a lane is on row 1 at some step of block b: at step s, lane s is.
    bool hasRowOne(int b) const {
        return 8 * b < places_.lanes;
    }

    // Whether any lane has a river count at step s: the step's eight counts of each
    // group, one group's rows after another.
    bool stepHasRiverCounts(int s) {
        const std::uint8_t* const row = rowOf(counts_, s);
        std::uint64_t any = 0;
        for (int g = 0; g < Groups; ++g) {
            std::uint64_t eight;
            std::memcpy(&eight, row + sizeof counts_[0][0] * g, sizeof eight);
            any |= eight;
        }
        return any != 0;
    }

    template <bool Carve, bool RowOne>
    __attribute__((always_inline)) void chunk(int c, Doubles (&done)[Regs], Doubles (&here)[Regs]) {
        const bool wholeStore = c >= 2 && busy(c - 2);
        for (int j = 0; j < 8; ++j) {
            if (Carve && stepHasRiverCounts(8 * c + j)) {
                step<true, RowOne>(8 * c + j, done, here);
            } else {
                step<false, RowOne>(8 * c + j, done, here);
            }
            for (int g = j * Groups / 8; g < (j + 1) * Groups / 8; ++g) {
                if (c + 2 < Blocks) {
                    loadGroup(c + 2, g);
                }
                if (c >= 2) {
                    storeGroup(c - 2, g, wholeStore);
                }
            }
        }
    }

    template <bool Carve, bool RowOne>
    __attribute__((always_inline)) void step(int s, Doubles (&done)[Regs], Doubles (&here)[Regs]) {
        const int t = s + FirstStep;
        // The lane on row 1 at this step, if any: the row above row 2, which it must
        // hold as it was.
        const int rowOne = t - 1;
        const bool onRowOne = RowOne && rowOne < places_.lanes;
        Doubles before = beforeFirst(done[Regs - 1], places_.leftOfBand[s]);
        const float* const next = rowOf(skewed_, s + 1);
        const std::uint8_t* const riverCells = rowOf(counts_, s);
        float* const result = rowOf(results_, s);
        Doubles down = toDoubles(loadHalfFloats(next));
        DoubleMask hard = noDoubleLanes();
        alignas(64) float smoothedCells[BandLanes];
#pragma GCC unroll 8
        for (int q = 0; q < Regs; ++q) {
            const Doubles up = done[q];
            const Doubles left = leftNeighbours(up, before);
            before = up;
            const Doubles after = q + 1 < Regs ? toDoubles(loadHalfFloats(inRow(next, q + 1)))
                                               : afterLast(toDoubles(loadHalfFloats(next)),
                                                           places_.rightOfBand[s + 1]);
            const Doubles right = rightNeighbours(down, after);
            const Doubles around = addDoubles(addDoubles(addDoubles(left, right), up), down);
            // The products by 0.5 and 0.125 are exact, so the fused form rounds where
            // the rule does, once.
            Doubles& start = StartsInRegisters ? here[q] : starts_[q];
            const Doubles self = start;
            start = down;
            const HalfFloats smoothed = toFloats(
                mulAddDoubles(around, splatDoubles(0.125), mulDoubles(self, splatDoubles(0.5))));
            Doubles h = toDoubles(smoothed);
            HalfFloats stored = smoothed;
            if constexpr (Carve) {
                storeHalfFloats(&smoothedCells[DoubleLanes * q], smoothed);
                if (anyRiverCount(inRow(riverCells, q))) {
                    hard = eitherDoubleLanes(hard,
                                             notLessThanDoubles(h, splatDoubles(CarveExactBelow)));
                    h = carveInClosedForm(h, bytesToDoubles(inRow(riverCells, q)));
                    stored = toFloats(h);
                }
            }
            if (onRowOne && regOf(rowOne) == q) {
                h = withLaneFrom(h, placeOf(rowOne), self);
                stored = toFloats(h);
            }
            storeHalfFloats(inRow(result, q), stored);
            done[q] = h;
            down = after;
        }
        if constexpr (Carve) {
            if (anyDoubleLane(hard)) [[unlikely]] {
                carveStepOneByOne(s, smoothedCells, done);
            }
        }
    }

    // Step s carved again the plain way, from its smoothed cells, when a lane is out
    // of the closed form's reach.
    void carveStepOneByOne(int s, const float* smoothedCells, Doubles (&done)[Regs]) {
        const int t = s + FirstStep;
        const int lo = std::max(0, t - Last);
        const int hi = std::min(places_.lanes - 1, t - First);
        for (int q = 0; q < Regs; ++q) {
            const float* const start = inRow(rowOf(skewed_, s), q);
            const std::uint8_t* const n = inRow(rowOf(counts_, s), q);
            float* const result = inRow(rowOf(results_, s), q);
            for (int p = 0; p < DoubleLanes; ++p) {
                const int lane = laneAt(q, p);
                result[p] = lane >= lo && lane <= hi
                                ? carveOneByOne(smoothedCells[DoubleLanes * q + p], n[p])
                                : start[p];
            }
            done[q] = toDoubles(loadHalfFloats(result));
        }
    }

    alignas(64) Rows<float> skewed_ = {};         // the starting heights
    alignas(64) Rows<std::uint8_t> counts_ = {};  // the river counts, alike
    alignas(64) Rows<float> results_ = {};
    // Each lane's starting height at the next step, converted already as the lower
    // neighbour of the step before, where it does not wait in a register.
    alignas(64) Doubles starts_[Regs] = {};
    Places places_;
};

}  // namespace

// The sweep band by band; each column's tick is drawn before its band starts. The
// band, some 100 KB or more, is kept from call to call rather than asked of the
// system each time.
inline void smoothAndCarve(IslandMap& map, ProgressSink& progress) {
    Band* const band = &ThreadBuffers::get<Band>();
    float* const heights = map.HeightMap.cells().data();
    const std::uint8_t* const counts = riverCounts(map.RiverMap, boxSums);
    for (int x0 = First; x0 <= Last; x0 += BandLanes) {
        const int lanes = std::min(BandLanes, Last - x0 + 1);
        for (int i = 0; i < lanes; ++i) {
            progress.DrawTick(x0 + i - 1, colors::SmoothTick);
        }
        band->run(heights, counts, x0, lanes);
    }
}

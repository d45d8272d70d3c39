// SmoothAndCarve: one pass over the inner cells, x from 2 to 317 and then y, in
// place: each cell becomes half itself plus an eighth of its four neighbours (the
// left and upper ones already done), in double precision, and is then lowered by
// 0.125 once for each river cell in its 5 x 5 square while it is at least 0.2 high.
//
// The fast form: the river counts from one box sum (river_counts_kernels.h), then
// a wavefront sweep in bands of columns, with carving in closed form.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "map/phases.h"
#include "simd/dispatch.h"
#include "simd/intrinsics.h"

namespace orvalis {

namespace {

constexpr int First = 2;
constexpr int Last = MapSize - 3;  // 317
constexpr float CarveMinHeight = 0.2f;
constexpr double CarveDepth = 0.125;
// Columns worked on together along the wavefront; enough independent cells to hide
// the latency of one cell's chain of double operations.
constexpr int BaselineLanes = 16;
#if ORVALIS_WIDE_BUILDS
// The same for the AVX2 sweep, in four-lane registers; more would leave too few
// registers for the results of the step before.
constexpr int Avx2Lanes = 32;
// The same for the AVX-512 sweep.
constexpr int Avx512Lanes = 64;
#endif

}  // namespace

}  // namespace orvalis

#define ORVALIS_KERNELS "map/river_counts_kernels.h"
#include "simd/foreach_build.h"

namespace orvalis {

namespace {

using BoxSums = void (*)(const std::uint8_t*, std::uint8_t*);

// The counts live as long as the thread: the cells riverCounts never writes stay 0,
// as the AVX2 sweep, which reads a few of them, needs.
const std::uint8_t* riverCounts(const Grid<bool>& river, BoxSums boxSumsOf) {
    static_assert(sizeof(bool) == 1);
    static thread_local const auto counts = std::make_unique<std::uint8_t[]>(Grid<bool>::CellCount);
    const auto* flags = reinterpret_cast<const std::uint8_t*>(river.cells().data());
    boxSumsOf(flags, counts.get());
    return counts.get();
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

#if ORVALIS_WIDE_BUILDS
// The AVX-512 build of the same wavefront, eight lanes of doubles to a register.
// Lane i's left neighbour is lane i - 1's result of the step before, one valignq
// across the last two registers; its right one is lane i + 1's starting height,
// one valignq across this step's lower neighbours. The lanes hold the same double
// operations in the same order as the plain rule, rounded to float at the same
// places. Three things differ from the plain wavefront, none in the bits:
// - Lanes that are idle at a step (rows outside 2 to 317, or past the band's last
//   column) get their starting height back through a masked conversion, not a
//   branch.
// - The band is read in, swept and written back eight steps at a time: while the
//   sweep works on block c, the blocks two ahead are turned into skewed rows and
//   the ones two behind written to the grid. Those cells are rows no step in
//   between reads, so working in place is safe, and the transposes fill the time
//   the sweep's chain of dependent operations leaves idle.
// - Carving takes no loop. For 0.2 <= h < 2^21 each lowering h - 0.125 is exact
//   (0.125 is a multiple of h's last place and the difference fits in a float), so
//   after m lowerings h is h - m / 8, and the lowerings stop after
//   k = floor(8 h - (8 * 0.2f - 1)) of them (the count of j with h - j / 8 >= 0.2f,
//   found exactly in double) or when the river count n runs out: m = max(0,
//   min(k, n)). Below 0.2f that gives m = 0. Lanes at 2^21 or above with a count
//   (or NaN) go through the plain loop instead, which never happens on real maps.
//   The carved height is a float already, so rounding it to one changes nothing.

// The index vectors of transpose8x8. An element's place is six bits: which of the
// four registers (two bits), which half (one), which of eight in the half (three).
// Rows r and columns c: in, register r2 r1, element r0 c2 c1 c0; out, register
// c2 c1, element c0 r2 r1 r0. The first permute of each pair of registers brings
// c1 into the register number, the second c2, each putting the element bits where
// the next one wants them.
struct TransposeIndices {
    alignas(64) std::int32_t first[2][16];
    alignas(64) std::int32_t second[2][16];
};

constexpr TransposeIndices makeTransposeIndices() {
    TransposeIndices indices{};
    for (int fixed = 0; fixed < 2; ++fixed) {
        for (int e = 0; e < 16; ++e) {
            // Middle register (r2, c1), element r1 r0 c2 c0.
            const int r1 = e >> 3 & 1, r0 = e >> 2 & 1, c2 = e >> 1 & 1, c0 = e & 1;
            indices.first[fixed][e] = r1 << 4 | r0 << 3 | c2 << 2 | fixed << 1 | c0;
            // Out register (c2, c1), element c0 r2 r1 r0, from middle (r2, c1).
            const int outC0 = e >> 3 & 1, r2 = e >> 2 & 1, outR1 = e >> 1 & 1, outR0 = e & 1;
            indices.second[fixed][e] = r2 << 4 | outR1 << 3 | outR0 << 2 | fixed << 1 | outC0;
        }
    }
    return indices;
}

constexpr TransposeIndices Transpose = makeTransposeIndices();

// Eight rows of eight floats, two rows to a register, turned round: register p of
// the result holds columns 2p and 2p + 1.
ORVALIS_TARGET_AVX512 inline void transpose8x8(__m512 (&z)[4]) {
    __m512 middle[4];
#pragma GCC unroll 4
    for (int r2 = 0; r2 < 2; ++r2) {
#pragma GCC unroll 4
        for (int c1 = 0; c1 < 2; ++c1) {
            middle[2 * r2 + c1] = _mm512_permutex2var_ps(
                z[2 * r2], _mm512_load_si512(Transpose.first[c1]), z[2 * r2 + 1]);
        }
    }
#pragma GCC unroll 4
    for (int c2 = 0; c2 < 2; ++c2) {
#pragma GCC unroll 4
        for (int c1 = 0; c1 < 2; ++c1) {
            z[2 * c2 + c1] = _mm512_permutex2var_ps(
                middle[c1], _mm512_load_si512(Transpose.second[c2]), middle[2 + c1]);
        }
    }
}

// Lanes shift to shift + 7 of low then high: (low, high) moved down by shift lanes.
template <int Shift>
ORVALIS_TARGET_AVX512 inline __m512d alignLanes(__m512d high, __m512d low) {
    return _mm512_castsi512_pd(
        _mm512_alignr_epi64(_mm512_castpd_si512(high), _mm512_castpd_si512(low), Shift));
}

// Lowers h by 0.125 for each of n river cells while it is at least 0.2 high, one
// lowering at a time as the rules say: the rare lanes the closed form cannot take.
void carveOneByOne(float (&h)[8], const double (&n)[8]) {
    for (int lane = 0; lane < 8; ++lane) {
        for (int k = static_cast<int>(n[lane]); k > 0 && h[lane] >= CarveMinHeight; --k) {
            h[lane] = static_cast<float>(static_cast<double>(h[lane]) - CarveDepth);
        }
    }
}

// Where each lane of a band reads and writes, the same for both band sweeps. Lane i
// at step s is row s + FirstStep - i of column x0 + i. Lane `lanes` is the right
// neighbour of the band's last column; lanes past it read zeros and write nothing.
// Rows outside a column read its neighbour's cells, which only idle lanes see. A
// sweep's row masks for lanes that write nothing start at NoRowsAt, past the
// masks of every row, with RowMaskReach more after it.
template <int Lanes, typename RightOfBand, int RowMaskReach>
struct BandPlaces {
    static constexpr int FirstStep = First - 1;  // the step at which lane 0 is on row 1
    // Steps 0 to Last + Lanes - 2: at the last, lane Lanes - 1 is on row 317.
    static constexpr int Chunks = (Last + Lanes - 1 + 7) / 8;
    // Block Chunks holds the lower neighbours of the last chunk's last step.
    static constexpr int Blocks = Chunks + 1;
    static constexpr int NoRowsAt = Lanes + 8 * Blocks + RowMaskReach;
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
        std::fill(rightOfBand, rightOfBand + RightFrom, RightOfBand{0});
        if (Lanes <= lanes) {
            std::copy(heights + Grid<float>::index(x0 + Lanes, 0),
                      heights + Grid<float>::index(x0 + Lanes, RightTo - RightFrom),
                      rightOfBand + RightFrom);
        } else {
            std::fill(rightOfBand + RightFrom, rightOfBand + RightTo, RightOfBand{0});
        }
        std::fill(rightOfBand + RightTo, rightOfBand + Steps, RightOfBand{0});
        std::fill_n(rivers, Blocks, false);
    }

    double leftOfBand[8 * Blocks] = {};        // the finished column x0 - 1, row t at step t - 1
    RightOfBand rightOfBand[8 * Blocks] = {};  // the starting height of lane Lanes at step s
    bool rivers[Blocks] = {};                  // whether block b has any river count
    const float* columns[Lanes] = {};
    const std::uint8_t* countColumns[Lanes] = {};
    float* outColumns[Lanes] = {};
    int rowMaskAt[Lanes] = {};
    int lanes = Lanes;
};

template <int Lanes>
class Avx512Band {
    using Places = BandPlaces<Lanes, double, 0>;

public:
    static_assert(Lanes % 8 == 0 && Lanes <= 64);
    static constexpr int Groups = Lanes / 8;
    static constexpr int FirstStep = Places::FirstStep;
    static constexpr int Chunks = Places::Chunks;
    static constexpr int Blocks = Places::Blocks;
    static constexpr int Ring = 4;

    ORVALIS_TARGET_AVX512 void run(float* heights, const std::uint8_t* counts, int x0, int lanes) {
        places_.place(heights, counts, x0, lanes);
        for (int b = 0; b < 2; ++b) {
            for (int g = 0; g < Groups; ++g) {
                loadGroup(b, g);
            }
        }
        __m512d done[Groups];  // each lane's result of the step before
        __m512d here[Groups];  // each lane's starting height at this step
#pragma GCC unroll 8
        for (int g = 0; g < Groups; ++g) {
            done[g] = _mm512_setzero_pd();
            here[g] = _mm512_cvtps_pd(_mm256_load_ps(&skewed_[0][g][0]));
        }
        for (int c = 0; c < Chunks; ++c) {
            if (places_.rivers[c]) {
                chunk<true>(c, done, here);
            } else {
                chunk<false>(c, done, here);
            }
        }
        for (int b = std::max(0, Chunks - 2); b < Chunks; ++b) {
            for (int g = 0; g < Groups; ++g) {
                storeGroup(b, g);
            }
        }
    }

private:
    // Which of eight rows from y0 lie in 2 to 317, at RowMasks[Lanes + y0]; lanes
    // that write nothing look past the end, where there are none.
    static constexpr int NoRowsAt = Places::NoRowsAt;
    struct RowMasks {
        std::uint8_t masks[NoRowsAt + 8 * Blocks] = {};
        constexpr RowMasks() {
            for (int y0 = -Lanes; y0 < 8 * Blocks; ++y0) {
                const int lo = std::max(0, First - y0);
                const int hi = std::min(7, Last - y0);
                masks[Lanes + y0] =
                    lo > hi ? 0 : static_cast<std::uint8_t>((0xffu >> (7 - hi)) & (0xffu << lo));
            }
        }
    };
    static constexpr RowMasks RowsToWrite{};

    // Steps 8b to 8b + 7 of lanes 8g to 8g + 7 into the skewed rows, with their
    // river counts; a block with no river cell gets zero counts.
    ORVALIS_TARGET_AVX512 __attribute__((always_inline)) void loadGroup(int b, int g) {
        const int s0 = 8 * b;
        const float* const* columns = &places_.columns[8 * g];
        __m512 z[4];
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            z[p] = _mm512_insertf32x8(_mm512_castps256_ps512(_mm256_loadu_ps(columns[2 * p] + s0)),
                                      _mm256_loadu_ps(columns[2 * p + 1] + s0), 1);
        }
        transpose8x8(z);
        float* const out = skewed_[b % Ring][g];
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            _mm512_store_ps(out + 16 * p, z[p]);
        }

        std::uint64_t bytes[8];
        std::uint64_t any = 0;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            std::memcpy(&bytes[k], places_.countColumns[8 * g + k] + s0, sizeof bytes[k]);
            any |= bytes[k];
        }
        float* const countsOut = counts_[b % Ring][g];
        if (any == 0) {
#pragma GCC unroll 4
            for (int p = 0; p < 4; ++p) {
                _mm512_store_ps(countsOut + 16 * p, _mm512_setzero_ps());
            }
            return;
        }
        places_.rivers[b] = true;
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            const __m128i pair = _mm_set_epi64x(static_cast<long long>(bytes[2 * p + 1]),
                                                static_cast<long long>(bytes[2 * p]));
            z[p] = _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(pair));
        }
        transpose8x8(z);
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            _mm512_store_ps(countsOut + 16 * p, z[p]);
        }
    }

    // The results of steps 8b to 8b + 7, lanes 8g to 8g + 7, written into their
    // columns; rows outside 2 to 317 are masked off.
    ORVALIS_TARGET_AVX512 __attribute__((always_inline)) void storeGroup(int b, int g) const {
        const int s0 = 8 * b;
        const float* const in = results_[b % Ring][g];
        __m512 z[4];
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            z[p] = _mm512_load_ps(in + 16 * p);
        }
        transpose8x8(z);
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            const int i = 8 * g + 2 * p;
            _mm512_mask_storeu_ps(places_.outColumns[i] + s0,
                                  RowsToWrite.masks[places_.rowMaskAt[i] + s0], z[p]);
            // The upper half of the register, stored from eight floats before.
            _mm512_mask_storeu_ps(
                places_.outColumns[i + 1] + s0 - 8,
                static_cast<__mmask16>(RowsToWrite.masks[places_.rowMaskAt[i + 1] + s0] << 8),
                z[p]);
        }
    }

    // The lanes that work on a cell at step s.
    std::uint64_t workingLanes(int s) const {
        const int t = s + FirstStep;
        const int lo = std::max(0, t - Last);
        const int hi = std::min(places_.lanes - 1, t - First);
        return lo > hi ? 0 : (~std::uint64_t{0} >> (63 - hi)) & (~std::uint64_t{0} << lo);
    }

    template <bool Carve>
    ORVALIS_TARGET_AVX512 __attribute__((always_inline)) void chunk(int c, __m512d (&done)[Groups],
                                                                    __m512d (&here)[Groups]) {
        for (int j = 0; j < 8; ++j) {
            step<Carve>(8 * c + j, done, here);
            for (int g = j; g < Groups; g += 8) {
                if (c + 2 < Blocks) {
                    loadGroup(c + 2, g);
                }
                if (c >= 2) {
                    storeGroup(c - 2, g);
                }
            }
        }
    }

    template <bool Carve>
    ORVALIS_TARGET_AVX512 __attribute__((always_inline)) void step(int s, __m512d (&done)[Groups],
                                                                   __m512d (&here)[Groups]) {
        const std::uint64_t working = workingLanes(s);
        const int block = s / 8 % Ring;
        const int row = s % 8 * 8;
        const int nextBlock = (s + 1) / 8 % Ring;
        const int nextRow = (s + 1) % 8 * 8;
        __m512d down[Groups + 1];
#pragma GCC unroll 8
        for (int g = 0; g < Groups; ++g) {
            down[g] = _mm512_cvtps_pd(_mm256_load_ps(&skewed_[nextBlock][g][nextRow]));
        }
        down[Groups] = _mm512_set1_pd(places_.rightOfBand[s + 1]);
        __m512d before = _mm512_set1_pd(places_.leftOfBand[s]);
#pragma GCC unroll 8
        for (int g = 0; g < Groups; ++g) {
            const __m512d up = done[g];
            const __m512d left = alignLanes<7>(up, before);
            before = up;
            const __m512d right = alignLanes<1>(down[g + 1], down[g]);
            const __m512d around =
                _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(left, right), up), down[g]);
            // The products by 0.5 and 0.125 are exact, so the fused form rounds
            // where the rule does, once.
            const __m256 smoothed = _mm512_cvtpd_ps(_mm512_fmadd_pd(
                around, _mm512_set1_pd(0.125), _mm512_mul_pd(here[g], _mm512_set1_pd(0.5))));
            const auto lanes = static_cast<__mmask8>(working >> (8 * g));
            float* const result = &results_[block][g][row];
            if constexpr (Carve) {
                const __m512d n = _mm512_cvtps_pd(_mm256_load_ps(&counts_[block][g][row]));
                const __m512d carved = carve(smoothed, n, lanes);
                _mm256_store_ps(result, _mm512_cvtpd_ps(carved));
                done[g] = _mm512_mask_blend_pd(lanes, here[g], carved);
            } else {
                _mm256_store_ps(result, smoothed);
                done[g] = _mm512_mask_cvtps_pd(here[g], lanes, smoothed);
            }
            here[g] = down[g];
        }
    }

    // h lowered for n river cells, in double (every value is a float).
    ORVALIS_TARGET_AVX512 static __m512d carve(__m256 smoothed, __m512d n, __mmask8 lanes) {
        // 8 * 0.2f - 1, exact in double.
        constexpr double Offset = 8.0 * static_cast<double>(CarveMinHeight) - 1.0;
        constexpr double ExactBelow = 2097152.0;  // 2^21
        const __m512d h = _mm512_cvtps_pd(smoothed);
        // Fused, as the product by 8 is exact.
        const __m512d steps =
            _mm512_roundscale_pd(_mm512_fmsub_pd(h, _mm512_set1_pd(8.0), _mm512_set1_pd(Offset)),
                                 _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d lowerings = _mm512_max_pd(_mm512_min_pd(steps, n), _mm512_setzero_pd());
        const __mmask8 rivers = _mm512_mask_cmp_pd_mask(lanes, n, _mm512_setzero_pd(), _CMP_GT_OQ);
        if (_mm512_mask_cmp_pd_mask(rivers, h, _mm512_set1_pd(ExactBelow), _CMP_NLT_UQ) != 0)
            [[unlikely]] {
            alignas(32) float cells[8];
            alignas(64) double counts[8];
            _mm256_store_ps(cells, smoothed);
            _mm512_store_pd(counts, n);
            carveOneByOne(cells, counts);
            return _mm512_cvtps_pd(_mm256_load_ps(cells));
        }
        return _mm512_fnmadd_pd(lowerings, _mm512_set1_pd(CarveDepth), h);
    }

    // Skewed(s, i), the starting height of lane i at step s, for the four blocks of
    // eight steps in flight: [block % Ring][i / 8][s % 8 * 8 + i % 8].
    alignas(64) float skewed_[Ring][Groups][64] = {};
    alignas(64) float counts_[Ring][Groups][64] = {};  // the river counts, alike
    alignas(64) float results_[Ring][Groups][64] = {};
    Places places_;
};

// Eight rows of eight floats turned round: row j of the result is column j.
ORVALIS_TARGET_AVX2 inline void transpose8(__m256 (&r)[8]) {
    __m256 t[8];
    __m256 u[8];
#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm256_unpacklo_ps(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm256_unpackhi_ps(r[2 * k], r[2 * k + 1]);
    }
#pragma GCC unroll 8
    for (int k = 0; k < 2; ++k) {
        u[4 * k] = _mm256_shuffle_ps(t[4 * k], t[4 * k + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[4 * k + 1] = _mm256_shuffle_ps(t[4 * k], t[4 * k + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[4 * k + 2] = _mm256_shuffle_ps(t[4 * k + 1], t[4 * k + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[4 * k + 3] = _mm256_shuffle_ps(t[4 * k + 1], t[4 * k + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) {
        r[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
        r[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
    }
}

// The AVX2 build of the same wavefront, four lanes of doubles to a register. It
// takes the AVX-512 build's three tricks (masked idle lanes, transposes overlapped
// with the sweep, carving in closed form; see there for why none changes a bit)
// and one of its own, for AVX2 has no cheap shuffle across a whole register:
// - The lanes are dealt out to the registers round robin. With Quads = Lanes / 4
//   registers, position p of register q is lane Quads * p + q, so lane i - 1 sits
//   at the same position of register q - 1, and the left neighbour of a register
//   is simply the register before it as it was after the step before. Only
//   register 0 needs a shuffle: its lanes' left neighbours are register Quads - 1
//   moved up one place, with the finished column left of the band below them. The
//   right neighbours are the next step's starting heights one register on; for
//   the last register they are register 0 moved down one place with the column
//   right of the band above, which the loading transposes store as one more
//   register of each skewed row. Where a lane sits changes no operand: every cell
//   still reads the same neighbours, added in the same order.
// - Idle lanes, in the few blocks of eight steps at the band's ends (and past the
//   last column of a band narrower than Lanes), work as if they were busy, on
//   whatever heights their places hold there (cells of the columns beside theirs,
//   or zeros), and their results are never written. None of those results reaches
//   a cell that is worked on: a cell's left neighbour is on its own row and its
//   upper one on the row before, so of the idle lanes' results only one on row 1
//   is read, as the upper neighbour of row 2. That lane gets its starting height
//   back, by a blend made in single precision on the heights as stored, which
//   spares a conversion where nothing is carved: they are floats either way.
// - A step in a block with river cells carves all its lanes in closed form. A
//   lane at or above 2^21, or NaN, with a count or without, sends the whole step
//   through the plain loop, which gives every other lane the same bits as the
//   closed form and never happens on real maps.
// - The river counts stay bytes, and blocks are told apart by a flag per block of
//   eight steps, so loading them takes no branch.
template <int Lanes>
class Avx2Band {
    using Places = BandPlaces<Lanes, float, 8>;

public:
    static_assert(Lanes % 8 == 0 && Lanes <= 64);
    static constexpr int Quads = Lanes / 4;
    static constexpr int Groups = Lanes / 8;  // a transpose is two registers by 8 steps
    static constexpr int FirstStep = Places::FirstStep;
    static constexpr int Chunks = Places::Chunks;
    static constexpr int Blocks = Places::Blocks;
    static constexpr int Ring = 4;
    // A skewed row: the Quads registers, then the right neighbours of the last.
    static constexpr int Width = Lanes + 8;

    ORVALIS_TARGET_AVX2 void run(float* heights, const std::uint8_t* counts, int x0, int lanes) {
        places_.place(heights, counts, x0, lanes);
        for (int b = 0; b < 2; ++b) {
            for (int g = 0; g < Groups; ++g) {
                loadGroup(b, g);
            }
        }
        // Each lane's result of the step before. The step's other operands are read
        // from the skewed rows as they are needed, so these stay in registers.
        __m256d done[Quads];
#pragma GCC unroll 16
        for (int q = 0; q < Quads; ++q) {
            done[q] = _mm256_setzero_pd();
            _mm256_store_pd(starts_[q], _mm256_cvtps_pd(_mm_load_ps(&skewed_[0][0][4 * q])));
        }
        for (int c = 0; c < Chunks; ++c) {
            if (places_.rivers[c]) {
                if (busy(c)) {
                    chunk<true, true>(c, done);
                } else {
                    chunk<true, false>(c, done);
                }
            } else if (busy(c)) {
                chunk<false, true>(c, done);
            } else {
                chunk<false, false>(c, done);
            }
        }
        for (int b = std::max(0, Chunks - 2); b < Chunks; ++b) {
            for (int g = 0; g < Groups; ++g) {
                storeGroup(b, g, busy(b));
            }
        }
    }

private:
    // The lane at input k of group g's transposes: registers 2g and 2g + 1.
    static constexpr int laneOf(int g, int k) {
        return Quads * (k % 4) + 2 * g + k / 4;
    }

    // Which of eight rows from y0 lie in 2 to 317: -1 or 0 at RowMasks[Lanes + y0]
    // to Lanes + y0 + 7. Lanes that write nothing look past the end, where there
    // are none.
    static constexpr int NoRowsAt = Places::NoRowsAt;
    struct RowMasks {
        std::int32_t masks[NoRowsAt + 8 * Blocks + 8] = {};
        constexpr RowMasks() {
            for (int y = First; y <= Last; ++y) {
                masks[Lanes + y] = -1;
            }
        }
    };
    static constexpr RowMasks RowsToWrite{};

    // Steps 8b to 8b + 7 of registers 2g and 2g + 1 into the skewed rows, with
    // their river counts; block b is marked if any of them is not 0.
    ORVALIS_TARGET_AVX2 __attribute__((always_inline)) void loadGroup(int b, int g) {
        const int s0 = 8 * b;
        __m256 block[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            block[k] = _mm256_loadu_ps(places_.columns[laneOf(g, k)] + s0);
        }
        transpose8(block);
        float(&rows)[8][Width] = skewed_[b % Ring];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            _mm256_store_ps(&rows[j][8 * g], block[j]);
            if (g == 0) {
                // Register 0 moved down one place, the column right of the band on top.
                const __m128 first = _mm256_castps256_ps128(block[j]);
                const __m128 raised = _mm_move_ss(first, _mm_set_ss(places_.rightOfBand[s0 + j]));
                _mm_store_ps(&rows[j][Lanes],
                             _mm_shuffle_ps(raised, raised, _MM_SHUFFLE(0, 3, 2, 1)));
            }
        }

        // The counts stay bytes, turned round with byte shuffles and no branch: a
        // branch on whether a block has river cells is taken at random.
        __m128i bytes[8];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            bytes[k] = _mm_loadl_epi64(
                reinterpret_cast<const __m128i*>(places_.countColumns[laneOf(g, k)] + s0));
        }
        __m128i pairs[4];
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            pairs[p] = _mm_unpacklo_epi8(bytes[2 * p], bytes[2 * p + 1]);
        }
        const __m128i quads[4] = {
            _mm_unpacklo_epi16(pairs[0], pairs[1]), _mm_unpackhi_epi16(pairs[0], pairs[1]),
            _mm_unpacklo_epi16(pairs[2], pairs[3]), _mm_unpackhi_epi16(pairs[2], pairs[3])};
        // Two steps to a register, eight lanes to a step.
        const __m128i steps[4] = {
            _mm_unpacklo_epi32(quads[0], quads[2]), _mm_unpackhi_epi32(quads[0], quads[2]),
            _mm_unpacklo_epi32(quads[1], quads[3]), _mm_unpackhi_epi32(quads[1], quads[3])};
        std::uint8_t(&countRows)[8][Lanes] = counts_[b % Ring];
        __m128i any = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int p = 0; p < 4; ++p) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&countRows[2 * p][8 * g]), steps[p]);
            _mm_storeh_pd(reinterpret_cast<double*>(&countRows[2 * p + 1][8 * g]),
                          _mm_castsi128_pd(steps[p]));
            any = _mm_or_si128(any, steps[p]);
        }
        places_.rivers[b] |= _mm_testz_si128(any, any) == 0;
    }

    // Whether every lane works on a cell at every step of block b.
    bool busy(int b) const {
        return places_.lanes == Lanes && 8 * b + FirstStep - (Lanes - 1) >= First &&
               8 * b + 7 + FirstStep <= Last;
    }

    // The results of steps 8b to 8b + 7, registers 2g and 2g + 1, written into
    // their columns; rows outside 2 to 317 are masked off. A masked store is slow on
    // some processors, so a block that is all inside the grid's inner cells is
    // written plainly.
    ORVALIS_TARGET_AVX2 __attribute__((always_inline)) void storeGroup(int b, int g,
                                                                       bool whole) const {
        const int s0 = 8 * b;
        const float(&rows)[8][Lanes] = results_[b % Ring];
        __m256 block[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            block[j] = _mm256_load_ps(&rows[j][8 * g]);
        }
        transpose8(block);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            const int i = laneOf(g, k);
            if (whole) {
                _mm256_storeu_ps(places_.outColumns[i] + s0, block[k]);
                continue;
            }
            const __m256i writes = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(&RowsToWrite.masks[places_.rowMaskAt[i] + s0]));
            _mm256_maskstore_ps(places_.outColumns[i] + s0, writes, block[k]);
        }
    }

    template <bool Carve, bool Busy>
    ORVALIS_TARGET_AVX2 __attribute__((always_inline)) void chunk(int c, __m256d (&done)[Quads]) {
        const bool wholeStore = c >= 2 && busy(c - 2);
        for (int j = 0; j < 8; ++j) {
            step<Carve, Busy>(8 * c + j, done);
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

    template <bool Carve, bool Busy>
    ORVALIS_TARGET_AVX2 __attribute__((always_inline)) void step(int s, __m256d (&done)[Quads]) {
        const int t = s + FirstStep;
        // The lane on row 1 at this step, if any: the row above row 2, which it
        // must hold as it was.
        const bool onRowOne = t - 1 < places_.lanes;
        const __m128i rowOneLane = _mm_set1_epi32(t - 1);
        const float* const here = skewed_[s / 8 % Ring][s % 8];
        const float* const next = skewed_[(s + 1) / 8 % Ring][(s + 1) % 8];
        float* const result = results_[s / 8 % Ring][s % 8];
        const std::uint8_t* const riverCells = counts_[s / 8 % Ring][s % 8];
        // Register Quads - 1 moved up one place, the finished column left of the band
        // below.
        __m256d before = _mm256_blend_pd(_mm256_permute4x64_pd(done[Quads - 1], 0x90),
                                         _mm256_set1_pd(places_.leftOfBand[s]), 1);
        __m256d down = _mm256_cvtps_pd(_mm_load_ps(next));
        __m256d hard = _mm256_setzero_pd();
        alignas(32) float smoothedCells[Lanes];
#pragma GCC unroll 16
        for (int q = 0; q < Quads; ++q) {
            const __m256d up = done[q];
            const __m256d left = before;
            before = up;
            const __m256d right = _mm256_cvtps_pd(_mm_load_ps(next + 4 * (q + 1)));
            const __m256d self = _mm256_load_pd(starts_[q]);
            _mm256_store_pd(starts_[q], down);
            const __m256d around =
                _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(left, right), up), down);
            down = right;
            // The products by 0.5 and 0.125 are exact, so the fused form rounds
            // where the rule does, once, and is one operation shorter.
            const __m128 smoothed = _mm256_cvtpd_ps(_mm256_fmadd_pd(
                around, _mm256_set1_pd(0.125), _mm256_mul_pd(self, _mm256_set1_pd(0.5))));
            __m256d h = _mm256_cvtps_pd(smoothed);
            if constexpr (Carve) {
                _mm_store_ps(&smoothedCells[4 * q], smoothed);
                std::int32_t four;
                std::memcpy(&four, riverCells + 4 * q, sizeof four);
                const __m256d n = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
                hard =
                    _mm256_or_pd(hard, _mm256_cmp_pd(h, _mm256_set1_pd(ExactBelow), _CMP_NLT_UQ));
                h = carve(h, n);
            }
            // The result as stored, in single precision.
            __m128 stored = Carve ? _mm256_cvtpd_ps(h) : smoothed;
            if constexpr (!Busy) {
                if (onRowOne) {
                    const __m128i lane = laneNumbers(q);
                    const __m128i restore = _mm_cmpeq_epi32(lane, rowOneLane);
                    stored =
                        _mm_blendv_ps(stored, _mm_load_ps(here + 4 * q), _mm_castsi128_ps(restore));
                    h = _mm256_cvtps_pd(stored);
                }
            }
            _mm_store_ps(result + 4 * q, stored);
            done[q] = h;
        }
        if constexpr (Carve) {
            if (_mm256_movemask_pd(hard) != 0) [[unlikely]] {
                carveStepOneByOne(s, smoothedCells, done);
            }
        }
    }

    static constexpr double ExactBelow = 2097152.0;  // 2^21

    // h lowered for n river cells, in double (every value is a float), for
    // 0.2 <= h < 2^21; below 0.2 it gives h.
    ORVALIS_TARGET_AVX2 static __m256d carve(__m256d h, __m256d n) {
        // 8 * 0.2f - 1, exact in double.
        constexpr double Offset = 8.0 * static_cast<double>(CarveMinHeight) - 1.0;
        // Both products are exact (by 8 and by 0.125), so fused they round as the
        // separate operations would.
        const __m256d steps =
            _mm256_floor_pd(_mm256_fmsub_pd(h, _mm256_set1_pd(8.0), _mm256_set1_pd(Offset)));
        const __m256d lowerings = _mm256_max_pd(_mm256_min_pd(steps, n), _mm256_setzero_pd());
        return _mm256_fnmadd_pd(lowerings, _mm256_set1_pd(CarveDepth), h);
    }

    // The lane numbers of register q.
    ORVALIS_TARGET_AVX2 static __m128i laneNumbers(int q) {
        return _mm_setr_epi32(q, Quads + q, 2 * Quads + q, 3 * Quads + q);
    }

    // Step s carved again the plain way, from its smoothed cells, when a lane is out
    // of the closed form's reach.
    ORVALIS_TARGET_AVX2 void carveStepOneByOne(int s, const float* smoothedCells,
                                               __m256d (&done)[Quads]) {
        const int t = s + FirstStep;
        const int lo = std::max(0, t - Last);
        const int hi = std::min(places_.lanes - 1, t - First);
        const float* const start = skewed_[s / 8 % Ring][s % 8];
        float* const result = results_[s / 8 % Ring][s % 8];
        const std::uint8_t* const riverCells = counts_[s / 8 % Ring][s % 8];
        for (int at = 0; at < Lanes; at += 8) {
            float cells[8];
            double n[8];
            for (int k = 0; k < 8; ++k) {
                cells[k] = smoothedCells[at + k];
                n[k] = riverCells[at + k];
            }
            carveOneByOne(cells, n);
            for (int k = 0; k < 8; ++k) {
                const int q = (at + k) / 4;
                const int lane = Quads * ((at + k) % 4) + q;
                result[at + k] = lane >= lo && lane <= hi ? cells[k] : start[at + k];
            }
        }
        for (int q = 0; q < Quads; ++q) {
            done[q] = _mm256_cvtps_pd(_mm_load_ps(result + 4 * q));
        }
    }

    // Skewed(s, i), the starting height of lane i at step s, for the four blocks of
    // eight steps in flight: [block % Ring][s % 8][4 * (i % Quads) + i / Quads], then
    // Skewed(s, i + 1) for the lanes of the last register.
    alignas(32) float skewed_[Ring][8][Width] = {};
    std::uint8_t counts_[Ring][8][Lanes] = {};  // the river counts, alike
    alignas(32) float results_[Ring][8][Lanes] = {};
    // Each lane's starting height at the next step, converted already as the lower
    // neighbour of the step before. Kept in memory, for the registers are full: a
    // store and a load are cheaper than converting again.
    alignas(32) double starts_[Quads][4] = {};
    Places places_;
};

// The sweep of the AVX2 or AVX-512 build, band by band; each column's tick is drawn
// before its band starts. The band, some 100 KB or more, is kept from call to call
// rather than asked of the system each time.
template <template <int> class Band, int Lanes>
void sweepInBands(float* heights, const std::uint8_t* counts, ProgressSink& progress) {
    static thread_local const auto band = std::make_unique<Band<Lanes>>();
    for (int x0 = First; x0 <= Last; x0 += Lanes) {
        const int lanes = std::min(Lanes, Last - x0 + 1);
        for (int i = 0; i < lanes; ++i) {
            progress.DrawTick(x0 + i - 1, colors::SmoothTick);
        }
        band->run(heights, counts, x0, lanes);
    }
}
#endif

// The SSE2 build: the cells of a step are worked on one after another, BaselineLanes of
// them at a time, which is enough to overlap their chains of double operations.
void sweepBaseline(float* heights, const std::uint8_t* counts, ProgressSink& progress) {
    for (int x0 = First; x0 <= Last; x0 += BaselineLanes) {
        const int lanes = std::min(BaselineLanes, Last - x0 + 1);
        for (int i = 0; i < lanes; ++i) {
            progress.DrawTick(x0 + i - 1, colors::SmoothTick);
        }
        for (int t = First; t <= Last + lanes - 1; ++t) {
            if (lanes == BaselineLanes && t - (BaselineLanes - 1) >= First && t <= Last) {
                for (int i = 0; i < BaselineLanes; ++i) {
                    smoothAndCarveCell(heights, counts, Grid<float>::index(x0 + i, t - i));
                }
                continue;
            }
            for (int i = 0; i < lanes; ++i) {
                const int y = t - i;
                if (y >= First && y <= Last) {
                    smoothAndCarveCell(heights, counts, Grid<float>::index(x0 + i, y));
                }
            }
        }
    }
}

void smoothAndCarveBaseline(IslandMap& map, ProgressSink& progress) {
    sweepBaseline(map.HeightMap.cells().data(), riverCounts(map.RiverMap, simd::baseline::boxSums),
                  progress);
}

#if ORVALIS_WIDE_BUILDS
void smoothAndCarveAvx2(IslandMap& map, ProgressSink& progress) {
    sweepInBands<Avx2Band, Avx2Lanes>(map.HeightMap.cells().data(),
                                      riverCounts(map.RiverMap, simd::avx2::boxSums), progress);
}

void smoothAndCarveAvx512(IslandMap& map, ProgressSink& progress) {
    sweepInBands<Avx512Band, Avx512Lanes>(
        map.HeightMap.cells().data(), riverCounts(map.RiverMap, simd::avx512::boxSums), progress);
}

#endif

constexpr simd::PerBuild<void (*)(IslandMap&, ProgressSink&)> SmoothAndCarveIn {
    .baseline = smoothAndCarveBaseline,
#if ORVALIS_WIDE_BUILDS
    .avx2 = smoothAndCarveAvx2, .avx512 = smoothAndCarveAvx512,
#endif
};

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
    SmoothAndCarveIn.chosen()(map, progress);
}

}  // namespace orvalis

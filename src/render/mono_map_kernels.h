// The monochrome map's blocks on the AVX2 and AVX-512 builds (see
// simd/foreach_build.h): one driver slides a window of code bytes along the block's
// 16 columns, and each build works the colour index out of the window in its own
// way (AVX2 by shifts, AVX-512 by three-input logic). The AVX2 build paints as
// the colour map does (paint_block_kernels.h); the AVX-512 one looks its 32 colours
// up in two tables. The SSE2 build draws from three planes of flags instead
// (draw_mono_map.cpp). No include guard.

#include "render/paint_block_kernels.h"

#if ORVALIS_BUILD >= 1

// The code bytes that the index of ByteLanes cells of column x, rows from y, is
// worked out from.
struct Window {
    Ints left2, left, self, right, right2;  // columns x - 2 to x + 2, rows from y
    Ints leftBelow, selfBelow, rightBelow;  // columns x - 1 to x + 1, rows from y + 1
    Ints above, below2;                     // column x, rows from y - 1 and from y + 2
};

// The indices of the block's 16 columns from `at` (column x0, row y), column i in
// rows[slotOf(i)] (see paint_block_kernels.h); border columns, outside First to
// Last, take index 0, the background. Going along the block, the vectors loaded for
// one column serve the columns beside it, so each column loads four vectors, not
// ten. Unrolled whole, so that each column's slot is fixed and the vectors handed on
// stay in registers.
template <Ints (*IndexOf)(const Window&)>
inline Tiles blockIndices(const std::uint8_t* at, int x0) {
    constexpr std::ptrdiff_t Column = MapSize;
    Window w;
    w.left2 = loadInts(at - 2 * Column);
    w.left = loadInts(at - Column);
    w.self = loadInts(at);
    w.right = loadInts(at + Column);
    w.leftBelow = loadInts(at - Column + 1);
    w.selfBelow = loadInts(at + 1);
    Tiles columns;
#pragma GCC unroll 16
    for (int i = 0; i < TileSize; ++i, at += Column) {
        w.right2 = loadInts(at + 2 * Column);
        w.rightBelow = loadInts(at + Column + 1);
        w.above = loadInts(at - 1);
        w.below2 = loadInts(at + 2);
        const bool drawn = x0 + i >= First && x0 + i <= Last;
        columns.rows[slotOf(i)] = drawn ? IndexOf(w) : zeroInts();
        w.left2 = w.left;
        w.left = w.self;
        w.self = w.right;
        w.right = w.right2;
        w.leftBelow = w.selfBelow;
        w.selfBelow = w.rightBelow;
    }
    return columns;
}

#endif

#if ORVALIS_BUILD == 1

// The colour index from the AVX2 codes (see paletteAvx2).
inline Ints indexOf(const Window& w) {
    const __m256i three = _mm256_or_si256(_mm256_or_si256(w.right, w.left), w.selfBelow);
    const __m256i around = _mm256_or_si256(three, w.above);
    const __m256i all =
        _mm256_and_si256(_mm256_and_si256(w.right, w.left), _mm256_and_si256(w.selfBelow, w.above));
    const __m256i marked = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(three, w.self), _mm256_or_si256(w.right2, w.left2)),
        _mm256_or_si256(_mm256_or_si256(w.rightBelow, w.leftBelow), w.below2));
    // Bit 2: a marker, or a river (bit 3) not enclosed. Bit 0: land (bit 5) at any
    // marker place; the places take in the cell itself, so it is set on all land.
    const __m256i blackIfLand = _mm256_or_si256(
        _mm256_srli_epi16(marked, 5), _mm256_srli_epi16(_mm256_andnot_si256(all, w.self), 1));
    // Bits 0 and 2 from blackIfLand on land, from "land beside" at sea; bit 1 stays
    // clear, and "enclosed by river" comes in there from bit 3.
    const __m256i landOrSea =
        _mm256_or_si256(_mm256_and_si256(blackIfLand, w.self), _mm256_andnot_si256(w.self, around));
    return _mm256_or_si256(landOrSea, _mm256_srli_epi16(all, 2));
}

// One block of the 16 columns from x0, a multiple of 16, so that every 32-byte store
// of eight pixels is aligned. Two tiles (32 rows) at a time; the last pair ends on
// row 317 and overlaps the one before.
inline void drawBlock(const std::uint8_t* codes, int x0, const tiles::Palette& palette,
                      std::uint32_t* pixels) {
    constexpr int Rows = ByteLanes;
    for (int chunk = 0; chunk < (Last - First + Rows) / Rows; ++chunk) {
        const int y = std::min(First + Rows * chunk, Last - (Rows - 1));
        paintBlock(blockIndices<indexOf>(codes + Grid<bool>::index(x0, y), x0), palette,
                   pixels + y * Surface::Width + x0);
    }
}

#elif ORVALIS_BUILD == 2

// The colour index from the AVX-512 codes by three bit selects (see paletteAvx512).
inline Ints indexOf(const Window& w) {
    const __m512i fromSelf = _mm512_set1_epi8(CodeLand | CodeRiver);
    const __m512i fromAround = _mm512_set1_epi8(CodePeakAround);
    const __m512i fromFirst = _mm512_set1_epi8(CodeLand | CodeRiver | CodeRiverAround);
    const __m512i three = _mm512_ternarylogic_epi32(w.right, w.left, w.selfBelow, 0xFE);
    const __m512i around = _mm512_or_si512(three, w.above);
    const __m512i all = _mm512_ternarylogic_epi32(
        _mm512_ternarylogic_epi32(w.right, w.left, w.selfBelow, 0x80), w.above, w.above, 0xC0);
    const __m512i marked = _mm512_ternarylogic_epi32(
        _mm512_ternarylogic_epi32(three, w.self, w.right2, 0xFE),
        _mm512_ternarylogic_epi32(w.left2, w.rightBelow, w.leftBelow, 0xFE), w.below2, 0xFE);
    const __m512i selfAndAll =
        _mm512_ternarylogic_epi32(w.self, all, fromSelf, SelectFirstWhereThird);
    const __m512i markedAndAround =
        _mm512_ternarylogic_epi32(marked, around, fromAround, SelectFirstWhereThird);
    return _mm512_ternarylogic_epi32(selfAndAll, markedAndAround, fromFirst, SelectFirstWhereThird);
}

// One block of the 16 columns from x0, a multiple of 16, so that every 64-byte store
// of a row of pixels fills one cache line. Four tiles (64 rows) at a time; the last
// quad of tiles ends on row 317 and overlaps the one before.
inline void drawBlock(const std::uint8_t* codes, int x0, const PaletteAvx512& palette,
                      std::uint32_t* pixels) {
    constexpr int Rows = ByteLanes;
    const __m512i coloursLow = _mm512_loadu_si512(palette.data());
    const __m512i coloursHigh = _mm512_loadu_si512(palette.data() + 16);
    for (int chunk = 0; chunk < (Last - First + Rows) / Rows; ++chunk) {
        const int y = std::min(First + Rows * chunk, Last - (Rows - 1));
        // The turned rows are read back from memory 16 indices at a time: widening
        // them straight from there takes no shuffle to pull each tile's lane out first.
        const Tiles rows =
            transposeTiles(blockIndices<indexOf>(codes + Grid<bool>::index(x0, y), x0));
        const auto* turned = reinterpret_cast<const __m128i*>(rows.rows);
        std::uint32_t* const corner = pixels + y * Surface::Width + x0;
        for (int j = 0; j < TileSize; ++j) {
            for (int tile = 0; tile < 4; ++tile) {
                const __m512i indices = _mm512_cvtepu8_epi32(_mm_load_si128(turned + 4 * j + tile));
                _mm512_storeu_si512(corner + (tile * TileSize + j) * Surface::Width,
                                    _mm512_permutex2var_epi32(coloursLow, indices, coloursHigh));
            }
        }
    }
}

#endif

// The monochrome map, one source for every build (see simd/foreach_build.h), in two
// algorithms that share one driver. Each starts from one byte of code for every
// cell, then slides a window of code bytes along a block's 16 columns and works the
// colour index out of the window: by shifts (compiled for every build), or by
// three-input logic (AVX-512 only). The painters are those of the colour map
// (paint_block_kernels.h), except that the three-input one looks its 32 colours up
// in two tables. No include guard.

#include "render/paint_block_kernels.h"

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

// Whether every code byte that the index of the 16 columns from `at` (column x0,
// row y) reads, ByteLanes rows from y, is 0: then no land, river or peak is in reach
// and every index there is 0, the background. Most of a map is such open sea. The
// test goes column by column and stops at the first byte that is not 0.
inline bool nothingInReach(const std::uint8_t* at) {
    constexpr std::ptrdiff_t Column = MapSize;
    const Floats zero = splatFloats(0.0f);
    for (int i = -2; i < TileSize + 2; ++i) {
        // Rows y - 1 and y + 2 on: together they take in rows y - 1 to y + ByteLanes + 1.
        // A word that is not 0 converts to a float that is not 0.
        const Floats words = wordsToFloats(
            bitOr(loadInts(at + i * Column - 1), loadInts(at + i * Column + 2)));
        if (laneBits(eitherLanes(lessThan(words, zero), greaterThan(words, zero))) != 0) {
            return false;
        }
    }
    return true;
}

// The cell codes, the border, then blocks of 16 columns from column 0, each block's
// ticks and then its pixels, drawn by `drawBlock(codes, x0, palette, pixels)`. The
// codes and the blocks are functions of their own, kept out of line: inlined here,
// they ran slower.
template <typename Palette, typename DrawBlock>
inline void drawInBlocks(const IslandMap& map, Surface& monoPicture, ProgressSink& progress,
                         void (*cellCodes)(const IslandMap&, std::uint8_t*), const Palette& palette,
                         DrawBlock drawBlock) {
    std::uint8_t* const codes = cellBytes();
    cellCodes(map, codes);
    clearBorder(monoPicture);
    std::uint32_t* const pixels = monoPicture.pixels().data();
    int ticked = First;
    for (int x0 = 0; x0 < MapSize; x0 += tiles::Size) {
        for (; ticked <= std::min(x0 + tiles::Size - 1, Last); ++ticked) {
            progress.DrawTick(ticked - 1, colors::MonoTick);
        }
        drawBlock(codes, x0, palette, pixels);
    }
}

// By shifts, for instruction sets without three-input logic: the index comes out of
// and/or/and-not and three shifts, each bit landing where it is wanted (see
// ShiftCode in draw_mono_map.cpp).

// One code byte for every cell in storage order; "greater than" is an ordered
// compare, so NaN is sea. The flags are bytes of 0 or 1, so shifting words keeps
// each in its byte.
__attribute__((noinline)) inline void shiftCellCodes(const IslandMap& map, std::uint8_t* codes) {
    const float* h = map.HeightMap.cells().data();
    const auto* river = reinterpret_cast<const std::uint8_t*>(map.RiverMap.cells().data());
    const auto* peak = reinterpret_cast<const std::uint8_t*>(map.PeakMap.cells().data());
    const Floats zero = splatFloats(0.0f);
    static_assert(ShiftRiver == 1 << 3 && ShiftPeak == 1 << 7);
    static_assert(Grid<float>::CellCount % ByteLanes == 0 && ByteLanes == 4 * WordLanes);
    for (std::size_t i = 0; i < Grid<float>::CellCount; i += ByteLanes) {
        const Ints land = bitAnd(lanesToBytes(greaterThan(loadFloats(h + i), zero),
                                              greaterThan(loadFloats(h + i + WordLanes), zero),
                                              greaterThan(loadFloats(h + i + 2 * WordLanes), zero),
                                              greaterThan(loadFloats(h + i + 3 * WordLanes), zero)),
                                 splatBytes(ShiftLand));
        const Ints rivers = shiftWordsLeft<3>(loadInts(river + i));
        const Ints peaks = shiftWordsLeft<7>(loadInts(peak + i));
        storeInts(codes + i, bitOr(land, bitOr(rivers, peaks)));
    }
}

// The colour index from the shift codes (see shiftPalette). The shifts move words,
// so a bit that crosses into the byte below lands at bit 3 or higher, which no
// index bit reads.
inline Ints shiftIndexOf(const Window& w) {
    const Ints three = bitOr(bitOr(w.right, w.left), w.selfBelow);
    const Ints around = bitOr(three, w.above);
    const Ints all = bitAnd(bitAnd(w.right, w.left), bitAnd(w.selfBelow, w.above));
    const Ints marked = bitOr(bitOr(bitOr(three, w.self), bitOr(w.right2, w.left2)),
                              bitOr(bitOr(w.rightBelow, w.leftBelow), w.below2));
    // Bit 2: a marker, or a river (bit 3) not enclosed. Bit 0: land (bit 5) at any
    // marker place; the places take in the cell itself, so it is set on all land.
    const Ints blackIfLand =
        bitOr(shiftWordsRight<5>(marked), shiftWordsRight<1>(bitAndNot(w.self, all)));
    // Bits 0 and 2 from blackIfLand on land, from "land beside" at sea; bit 1 stays
    // clear, and "enclosed by river" comes in there from bit 3.
    const Ints landOrSea = bitOr(bitAnd(blackIfLand, w.self), bitAndNot(around, w.self));
    const Ints index = bitOr(landOrSea, shiftWordsRight<2>(all));
    // Bits 3 to 7 are left over from the shifts: the AVX2 painter reads only the low
    // three bits, the others take the whole byte.
    if constexpr (PaintedIndexBits == 7) {
        return index;
    } else {
        return bitAnd(index, splatBytes(7));
    }
}

#if ORVALIS_WIDE_VECTORS

// The wider builds look the colours up from shiftPalette by the index's low bits.
using ShiftColours = tiles::Palette;

#else

// The 128-bit builds work each pixel's bytes out of the index by shifts (see
// paint_block_kernels.h), as shiftPalette has it: black where bit 2 is set, the
// background where bits 0 and 2 are clear, and otherwise grey land, 0xC0 in every
// byte, or white where bit 1 is set, 0xC0 + 0x40 held to 0xFF.
// draw_mono_map.cpp checks the same steps on one pixel against the palette.
struct ShiftColours {
    explicit ShiftColours(const tiles::Palette& palette)
        : red(splatBytes(static_cast<std::uint8_t>(palette[0]))),
          green(splatBytes(static_cast<std::uint8_t>(palette[0] >> 8))),
          blue(splatBytes(static_cast<std::uint8_t>(palette[0] >> 16))),
          top(splatBytes(static_cast<std::uint8_t>(palette[0] >> 24))) {}

    PixelBytes operator()(Ints index) const {
        const Ints landOrBlack = bitAnd(index, splatBytes(ShiftLandBit | ShiftBlackBit));
        const Ints land = equalBytes(landOrBlack, splatBytes(ShiftLandBit));
        const Ints sea = equalBytes(landOrBlack, zeroInts());
        // Bit 1 moves to bit 6 (0x40); the index's high bits are cleared first, so no
        // bit crosses into the next byte.
        const Ints level = bitAnd(
            land, addBytesSaturated(shiftWordsLeft<5>(bitAnd(index, splatBytes(ShiftEnclosedBit))),
                                    splatBytes(ShiftGrey)));
        return {bitOr(level, bitAnd(sea, red)), bitOr(level, bitAnd(sea, green)),
                bitOr(level, bitAnd(sea, blue)), bitAnd(sea, top)};
    }

    Ints red, green, blue, top;  // the background's bytes
};

#endif

// One block of the 16 columns from x0, a multiple of 16, so that every store of a
// row of pixels is aligned. ByteLanes rows at a time; the last chunk ends on row 317
// and overlaps the one before.
__attribute__((noinline)) inline void shiftBlock(const std::uint8_t* codes, int x0,
                                                 const tiles::Palette& palette,
                                                 std::uint32_t* pixels) {
    constexpr int Rows = ByteLanes;
    // A copy of its own, which the pixels written cannot alias, so the lookups need
    // not wait on the stores before them.
    const ShiftColours colours(palette);
    for (int chunk = 0; chunk < (Last - First + Rows) / Rows; ++chunk) {
        const int y = std::min(First + Rows * chunk, Last - (Rows - 1));
        const std::uint8_t* const at = codes + Grid<bool>::index(x0, y);
        std::uint32_t* const corner = pixels + y * Surface::Width + x0;
        if (FillsOpenSea && nothingInReach(at)) {
            fillBlock(palette[0], corner);
        } else {
            paintBlock(blockIndices<shiftIndexOf>(at, x0), colours, corner);
        }
    }
}

inline void drawMonoMapByShifts(const IslandMap& map, Surface& monoPicture,
                                ProgressSink& progress) {
    drawInBlocks(map, monoPicture, progress, shiftCellCodes,
                 shiftPalette(monoPicture.background().value), shiftBlock);
}

#if ORVALIS_BUILD == ORVALIS_AVX512

// By three-input logic: each code flag sits at the bit where the colour index wants
// it after the tests over neighbours (see SelectCode in draw_mono_map.cpp), so the
// index comes out of three bit selects with no shifts.

// One code byte for every cell in storage order, 64 cells at a time; "greater than"
// is again the ordered compare, so NaN is sea.
__attribute__((noinline)) inline void selectCellCodes(const IslandMap& map, std::uint8_t* codes) {
    const float* h = map.HeightMap.cells().data();
    const auto* river = reinterpret_cast<const std::uint8_t*>(map.RiverMap.cells().data());
    const auto* peak = reinterpret_cast<const std::uint8_t*>(map.PeakMap.cells().data());
    const Floats zero = splatFloats(0.0f);
    const auto landMask = [&](const float* sixteen) {
        return std::uint64_t{greaterThan(loadFloats(sixteen), zero)};
    };
    const Ints landCode = splatBytes(CodeLand | CodeLandAround);
    const Ints riverCode = splatBytes(CodeRiver | CodeRiverAround);
    const Ints peakCode = splatBytes(CodePeakAround);
    for (std::size_t i = 0; i < Grid<float>::CellCount; i += ByteLanes) {
        const std::uint64_t land = landMask(h + i) | landMask(h + i + 16) << 16 |
                                   landMask(h + i + 32) << 32 | landMask(h + i + 48) << 48;
        const Ints rivers = loadInts(river + i);
        const Ints peaks = loadInts(peak + i);
        storeInts(codes + i,
                  _mm512_ternarylogic_epi32(
                      _mm512_maskz_mov_epi8(land, landCode),
                      _mm512_maskz_mov_epi8(_mm512_test_epi8_mask(rivers, rivers), riverCode),
                      _mm512_maskz_mov_epi8(_mm512_test_epi8_mask(peaks, peaks), peakCode), 0xFE));
    }
}

// Bitwise "c ? a : b" as the immediate of _mm512_ternarylogic_epi32(a, b, c).
constexpr int SelectFirstWhereThird = 0xE4;

// The colour index from the select codes by three bit selects (see selectPalette).
inline Ints selectIndexOf(const Window& w) {
    const Ints fromSelf = splatBytes(CodeLand | CodeRiver);
    const Ints fromAround = splatBytes(CodePeakAround);
    const Ints fromFirst = splatBytes(CodeLand | CodeRiver | CodeRiverAround);
    const Ints three = _mm512_ternarylogic_epi32(w.right, w.left, w.selfBelow, 0xFE);
    const Ints around = bitOr(three, w.above);
    const Ints all = _mm512_ternarylogic_epi32(
        _mm512_ternarylogic_epi32(w.right, w.left, w.selfBelow, 0x80), w.above, w.above, 0xC0);
    const Ints marked = _mm512_ternarylogic_epi32(
        _mm512_ternarylogic_epi32(three, w.self, w.right2, 0xFE),
        _mm512_ternarylogic_epi32(w.left2, w.rightBelow, w.leftBelow, 0xFE), w.below2, 0xFE);
    const Ints selfAndAll = _mm512_ternarylogic_epi32(w.self, all, fromSelf, SelectFirstWhereThird);
    const Ints markedAndAround =
        _mm512_ternarylogic_epi32(marked, around, fromAround, SelectFirstWhereThird);
    return _mm512_ternarylogic_epi32(selfAndAll, markedAndAround, fromFirst, SelectFirstWhereThird);
}

// One block of the 16 columns from x0, a multiple of 16, so that every 64-byte store
// of a row of pixels fills one cache line. Four tiles (64 rows) at a time; the last
// quad of tiles ends on row 317 and overlaps the one before.
__attribute__((noinline)) inline void selectBlock(const std::uint8_t* codes, int x0,
                                                  const SelectPalette& palette,
                                                  std::uint32_t* pixels) {
    constexpr int Rows = ByteLanes;
    const __m512i coloursLow = _mm512_loadu_si512(palette.data());
    const __m512i coloursHigh = _mm512_loadu_si512(palette.data() + 16);
    for (int chunk = 0; chunk < (Last - First + Rows) / Rows; ++chunk) {
        const int y = std::min(First + Rows * chunk, Last - (Rows - 1));
        // The turned rows are read back from memory 16 indices at a time: widening
        // them straight from there takes no shuffle to pull each tile's lane out first.
        const Tiles rows =
            transposeTiles(blockIndices<selectIndexOf>(codes + Grid<bool>::index(x0, y), x0));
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

inline void drawMonoMapBySelects(const IslandMap& map, Surface& monoPicture,
                                 ProgressSink& progress) {
    drawInBlocks(map, monoPicture, progress, selectCellCodes,
                 selectPalette(monoPicture.background().value), selectBlock);
}

#endif

// The AVX-512 build takes three-input logic; the others shift.
#if ORVALIS_BUILD == ORVALIS_AVX512
constexpr auto drawMonoMap = &drawMonoMapBySelects;
#else
constexpr auto drawMonoMap = &drawMonoMapByShifts;
#endif

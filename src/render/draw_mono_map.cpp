#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/code_paths.h"
#include "platform/simd.h"
#include "render/pixel_tiles.h"
#include "render/render.h"

namespace orvalis {

namespace {

constexpr int First = 2;
constexpr int Last = MapSize - 3;  // 317
constexpr int Chunks = (Last - First + 1 + 15) / 16;

// The pixel index of a cell is a set of three bits: land, white (a land cell
// enclosed by river cells and inside no peak marker) and black (a land river edge
// or a land cell inside a marker, or a sea cell beside land).
enum : std::uint8_t { LandBit = 1, WhiteBit = 2, BlackBit = 4 };

using Bytes = __m128i;

Bytes load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const Bytes*>(p));
}
Bytes load(const bool* p) {
    static_assert(sizeof(bool) == 1);
    return load(reinterpret_cast<const std::uint8_t*>(p));
}

__attribute__((target("avx2"))) __m256i isLand(const float* h) {
    return _mm256_castps_si256(_mm256_cmp_ps(_mm256_loadu_ps(h), _mm256_setzero_ps(), _CMP_GT_OQ));
}

// The same land bytes, 32 cells at a time; "greater than" is the ordered compare
// of the SSE2 loop, so NaN is sea in both. The lane-wise packs are put back in
// order by one permute.
__attribute__((target("avx2"))) void landCellsAvx2(const float* h, std::uint8_t* land) {
    for (std::size_t i = 0; i < Grid<float>::CellCount; i += 32) {
        const __m256i packed =
            _mm256_packs_epi16(_mm256_packs_epi32(isLand(h + i), isLand(h + i + 8)),
                               _mm256_packs_epi32(isLand(h + i + 16), isLand(h + i + 24)));
        const __m256i ordered =
            _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(land + i),
                            _mm256_and_si256(ordered, _mm256_set1_epi8(1)));
    }
}

// Two columns of zeros before and after the grid's cells, which the AVX-512 build's
// outermost blocks read beside the picture's edge.
constexpr std::size_t EdgeBytes = 2 * MapSize;

// A byte for every cell, for the land bytes or the AVX-512 build's codes. It lives as
// long as the thread and is written whole on every call, the edges never: asking the
// system for 100 KB on every map cost more than filling it.
std::uint8_t* cellBytes() {
    static thread_local const auto buffer =
        std::make_unique<std::uint8_t[]>(EdgeBytes + Grid<float>::CellCount + EdgeBytes);
    return buffer.get() + EdgeBytes;
}

// 1 where the cell is land, 0 where it is sea, for every cell in storage order.
const std::uint8_t* landCells(const Grid<float>& height) {
    std::uint8_t* const land = cellBytes();
    const float* h = height.cells().data();
    if (useAvx2()) {
        landCellsAvx2(h, land);
        return land;
    }
    const __m128 zero = _mm_setzero_ps();
    for (std::size_t i = 0; i < Grid<float>::CellCount; i += 16) {
        const __m128i low =
            _mm_packs_epi32(_mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(h + i), zero)),
                            _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(h + i + 4), zero)));
        const __m128i high =
            _mm_packs_epi32(_mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(h + i + 8), zero)),
                            _mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(h + i + 12), zero)));
        _mm_storeu_si128(reinterpret_cast<Bytes*>(land + i),
                         _mm_and_si128(_mm_packs_epi16(low, high), _mm_set1_epi8(1)));
    }
    return land;
}

// The pixel indices of the 16 cells of column x from row y, all three bit tests of
// the rules made at once on bytes that are 0 or 1.
Bytes cellIndices(const IslandMap& map, const std::uint8_t* land, int x, int y) {
    constexpr std::size_t Column = MapSize;
    const std::size_t at = Grid<bool>::index(x, y);
    const bool* river = map.RiverMap.cells().data() + at;
    const bool* peak = map.PeakMap.cells().data() + at;
    const std::uint8_t* ground = land + at;
    const Bytes one = _mm_set1_epi8(1);

    const Bytes isLand = load(ground);
    const Bytes landBeside =
        _mm_or_si128(_mm_or_si128(load(ground + Column), load(ground - Column)),
                     _mm_or_si128(load(ground + 1), load(ground - 1)));
    const Bytes enclosed = _mm_and_si128(_mm_and_si128(load(river + Column), load(river - Column)),
                                         _mm_and_si128(load(river + 1), load(river - 1)));
    // A peak at any of the nine marker places: (0, 0), (1, 0), (-1, 0), (0, 1),
    // (2, 0), (-2, 0), (1, 1), (-1, 1), (0, 2).
    Bytes marked = _mm_or_si128(load(peak), load(peak + Column));
    marked = _mm_or_si128(marked, _mm_or_si128(load(peak - Column), load(peak + 1)));
    marked = _mm_or_si128(marked, _mm_or_si128(load(peak + 2 * Column), load(peak - 2 * Column)));
    marked = _mm_or_si128(marked, _mm_or_si128(load(peak + Column + 1), load(peak - Column + 1)));
    marked = _mm_or_si128(marked, load(peak + 2));

    const Bytes riverEdge = _mm_andnot_si128(enclosed, load(river));
    const Bytes white = _mm_and_si128(isLand, _mm_andnot_si128(marked, enclosed));
    const Bytes blackLand = _mm_and_si128(isLand, _mm_or_si128(riverEdge, marked));
    const Bytes coast = _mm_andnot_si128(isLand, landBeside);
    const Bytes black = _mm_and_si128(_mm_or_si128(blackLand, coast), one);
    return _mm_or_si128(_mm_or_si128(isLand, _mm_slli_epi16(white, 1)), _mm_slli_epi16(black, 2));
}

__attribute__((target("avx2"))) __m256i load32(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same indices for 32 cells of column x from row y: the very same byte tests,
// on 32 bytes at once.
__attribute__((target("avx2"))) __m256i cellIndicesAvx2(const IslandMap& map,
                                                        const std::uint8_t* land, int x, int y) {
    constexpr std::size_t Column = MapSize;
    const std::size_t at = Grid<bool>::index(x, y);
    const auto* river = reinterpret_cast<const std::uint8_t*>(map.RiverMap.cells().data() + at);
    const auto* peak = reinterpret_cast<const std::uint8_t*>(map.PeakMap.cells().data() + at);
    const std::uint8_t* ground = land + at;

    const __m256i isLand = load32(ground);
    const __m256i landBeside =
        _mm256_or_si256(_mm256_or_si256(load32(ground + Column), load32(ground - Column)),
                        _mm256_or_si256(load32(ground + 1), load32(ground - 1)));
    const __m256i enclosed =
        _mm256_and_si256(_mm256_and_si256(load32(river + Column), load32(river - Column)),
                         _mm256_and_si256(load32(river + 1), load32(river - 1)));
    __m256i marked = _mm256_or_si256(load32(peak), load32(peak + Column));
    marked = _mm256_or_si256(marked, _mm256_or_si256(load32(peak - Column), load32(peak + 1)));
    marked = _mm256_or_si256(marked,
                             _mm256_or_si256(load32(peak + 2 * Column), load32(peak - 2 * Column)));
    marked = _mm256_or_si256(marked,
                             _mm256_or_si256(load32(peak + Column + 1), load32(peak - Column + 1)));
    marked = _mm256_or_si256(marked, load32(peak + 2));

    const __m256i riverEdge = _mm256_andnot_si256(enclosed, load32(river));
    const __m256i white = _mm256_and_si256(isLand, _mm256_andnot_si256(marked, enclosed));
    const __m256i blackLand = _mm256_and_si256(isLand, _mm256_or_si256(riverEdge, marked));
    const __m256i coast = _mm256_andnot_si256(isLand, landBeside);
    const __m256i black = _mm256_and_si256(_mm256_or_si256(blackLand, coast), _mm256_set1_epi8(1));
    return _mm256_or_si256(_mm256_or_si256(isLand, _mm256_slli_epi16(white, 1)),
                           _mm256_slli_epi16(black, 2));
}

// One block of 16 drawn columns from x0, two tiles (32 rows) at a time; the last
// pair of tiles ends on row 317 and overlaps the one before.
__attribute__((target("avx2"))) void drawBlockAvx2(const IslandMap& map, const std::uint8_t* land,
                                                   int x0, const tiles::Palette& palette,
                                                   std::uint32_t* pixels) {
    constexpr int Rows = 2 * tiles::Size;
    for (int chunk = 0; chunk < (Last - First + Rows) / Rows; ++chunk) {
        const int y = std::min(First + Rows * chunk, Last - (Rows - 1));
        tiles::TilePair columns;
        for (int i = 0; i < tiles::Size; ++i) {
            columns.rows[i] = cellIndicesAvx2(map, land, x0 + i, y);
        }
        tiles::paintTilePairAvx2(tiles::transposePair(columns), palette,
                                 pixels + y * Surface::Width + x0);
    }
}

// The AVX-512 build reads one byte plane of cell codes instead of three planes
// of flags. Each flag sits at the bit where the colour index wants it after the
// tests over neighbours, so the index comes out of three bit selects with no
// shifts: the land and river flags are stored twice for that.
enum : std::uint8_t {
    CodeLand = 1,         // index bit: land
    CodeRiver = 2,        // index bit: river
    CodeRiverAround = 4,  // AND over the four neighbours: enclosed by river
    CodePeakAround = 8,   // OR over the marker places: inside a marker
    CodeLandAround = 16,  // OR over the four neighbours: beside land
};

// One code byte for every cell in storage order, 64 cells at a time; "greater than"
// is again the ordered compare, so NaN is sea.
ORVALIS_TARGET_AVX512 void cellCodesAvx512(const IslandMap& map, std::uint8_t* codes) {
    const float* h = map.HeightMap.cells().data();
    const auto* river = reinterpret_cast<const std::uint8_t*>(map.RiverMap.cells().data());
    const auto* peak = reinterpret_cast<const std::uint8_t*>(map.PeakMap.cells().data());
    const auto landMask = [](const float* sixteen) ORVALIS_TARGET_AVX512 {
        return static_cast<std::uint64_t>(
            _mm512_cmp_ps_mask(_mm512_loadu_ps(sixteen), _mm512_setzero_ps(), _CMP_GT_OQ));
    };
    const __m512i landCode = _mm512_set1_epi8(CodeLand | CodeLandAround);
    const __m512i riverCode = _mm512_set1_epi8(CodeRiver | CodeRiverAround);
    const __m512i peakCode = _mm512_set1_epi8(CodePeakAround);
    for (std::size_t i = 0; i < Grid<float>::CellCount; i += 64) {
        const std::uint64_t land = landMask(h + i) | landMask(h + i + 16) << 16 |
                                   landMask(h + i + 32) << 32 | landMask(h + i + 48) << 48;
        const __m512i rivers = _mm512_loadu_si512(river + i);
        const __m512i peaks = _mm512_loadu_si512(peak + i);
        _mm512_storeu_si512(
            codes + i,
            _mm512_ternarylogic_epi32(
                _mm512_maskz_mov_epi8(land, landCode),
                _mm512_maskz_mov_epi8(_mm512_test_epi8_mask(rivers, rivers), riverCode),
                _mm512_maskz_mov_epi8(_mm512_test_epi8_mask(peaks, peaks), peakCode), 0xFE));
    }
}

// The colours of the AVX-512 build by its five-bit index, the code bits taken from the
// cell and from the tests over neighbours; a five-bit index needs two tables of
// sixteen, which one two-table permute reads as fast as one.
using WidePalette = std::array<std::uint32_t, 32>;

WidePalette widePalette(std::uint32_t background) {
    WidePalette palette;
    for (unsigned index = 0; index < palette.size(); ++index) {
        std::uint32_t colour = background;
        if ((index & CodeLand) == 0) {
            if ((index & CodeLandAround) != 0) {
                colour = colors::MonoInk.value;
            }
        } else if ((index & CodePeakAround) != 0) {
            colour = colors::MonoInk.value;
        } else if ((index & CodeRiverAround) != 0) {
            colour = colors::MonoEnclosed.value;
        } else if ((index & CodeRiver) != 0) {
            colour = colors::MonoInk.value;
        } else {
            colour = colors::MonoLand.value;
        }
        palette[index] = colour;
    }
    return palette;
}

// Bitwise "c ? a : b" as the immediate of _mm512_ternarylogic_epi32(a, b, c).
constexpr int SelectFirstWhereThird = 0xE4;

// One block of the 16 columns from x0, a multiple of 16, so that every 64-byte store
// of a row of pixels fills one cache line; the border columns in the outermost
// blocks take index 0, the background. Four tiles (64 rows) at a time; the last
// quad of tiles ends on row 317 and overlaps the one before. Going along the block,
// the vectors loaded for one column serve the columns beside it too, so each column
// loads four vectors, not ten.
ORVALIS_TARGET_AVX512 void drawBlockAvx512(const std::uint8_t* codes, int x0,
                                           const WidePalette& palette, std::uint32_t* pixels) {
    constexpr int Rows = 4 * tiles::Size;
    constexpr std::ptrdiff_t Column = MapSize;
    const __m512i coloursLow = _mm512_loadu_si512(palette.data());
    const __m512i coloursHigh = _mm512_loadu_si512(palette.data() + 16);
    const __m512i fromSelf = _mm512_set1_epi8(CodeLand | CodeRiver);
    const __m512i fromAround = _mm512_set1_epi8(CodePeakAround);
    const __m512i fromFirst = _mm512_set1_epi8(CodeLand | CodeRiver | CodeRiverAround);
    for (int chunk = 0; chunk < (Last - First + Rows) / Rows; ++chunk) {
        const int y = std::min(First + Rows * chunk, Last - (Rows - 1));
        const std::uint8_t* at = codes + Grid<bool>::index(x0, y);
        // Rows from y of columns x - 2 ... x + 1, rows from y + 1 of x - 1 ... x.
        __m512i left2 = _mm512_loadu_si512(at - 2 * Column);
        __m512i left = _mm512_loadu_si512(at - Column);
        __m512i self = _mm512_loadu_si512(at);
        __m512i right = _mm512_loadu_si512(at + Column);
        __m512i leftBelow = _mm512_loadu_si512(at - Column + 1);
        __m512i selfBelow = _mm512_loadu_si512(at + 1);
        tiles::TileQuad columns;
        for (int i = 0; i < tiles::Size; ++i, at += Column) {
            const __m512i right2 = _mm512_loadu_si512(at + 2 * Column);
            const __m512i rightBelow = _mm512_loadu_si512(at + Column + 1);
            const __m512i above = _mm512_loadu_si512(at - 1);
            const __m512i below2 = _mm512_loadu_si512(at + 2);

            const __m512i three = _mm512_ternarylogic_epi32(right, left, selfBelow, 0xFE);
            const __m512i around = _mm512_or_si512(three, above);
            const __m512i all = _mm512_ternarylogic_epi32(
                _mm512_ternarylogic_epi32(right, left, selfBelow, 0x80), above, above, 0xC0);
            const __m512i marked = _mm512_ternarylogic_epi32(
                _mm512_ternarylogic_epi32(three, self, right2, 0xFE),
                _mm512_ternarylogic_epi32(left2, rightBelow, leftBelow, 0xFE), below2, 0xFE);
            const __m512i selfAndAll =
                _mm512_ternarylogic_epi32(self, all, fromSelf, SelectFirstWhereThird);
            const __m512i markedAndAround =
                _mm512_ternarylogic_epi32(marked, around, fromAround, SelectFirstWhereThird);
            const bool drawn = x0 + i >= First && x0 + i <= Last;
            columns.rows[i] =
                _mm512_maskz_mov_epi8(drawn ? ~__mmask64{0} : __mmask64{0},
                                      _mm512_ternarylogic_epi32(selfAndAll, markedAndAround,
                                                                fromFirst, SelectFirstWhereThird));

            left2 = left;
            left = self;
            self = right;
            right = right2;
            leftBelow = selfBelow;
            selfBelow = rightBelow;
        }
        // The turned rows are read back from memory 16 indices at a time: widening them
        // straight from there takes no shuffle to pull each tile's lane out first.
        const tiles::TileQuad rows = tiles::transposeQuad(columns);
        const auto* turned = reinterpret_cast<const __m128i*>(rows.rows);
        std::uint32_t* const corner = pixels + y * Surface::Width + x0;
        for (int j = 0; j < tiles::Size; ++j) {
            for (int tile = 0; tile < 4; ++tile) {
                const __m512i indices = _mm512_cvtepu8_epi32(_mm_load_si128(turned + 4 * j + tile));
                _mm512_storeu_si512(corner + (tile * tiles::Size + j) * Surface::Width,
                                    _mm512_permutex2var_epi32(coloursLow, indices, coloursHigh));
            }
        }
    }
}

// The two outermost rows and columns on each side, which are never drawn, take the
// background.
void clearBorder(Surface& picture) {
    std::uint32_t* const pixels = picture.pixels().data();
    const std::uint32_t background = picture.background().value;
    const auto clearRows = [&](int from, int to) {
        std::fill(pixels + from * Surface::Width, pixels + (to + 1) * Surface::Width, background);
    };
    clearRows(0, First - 1);
    clearRows(Last + 1, Surface::Height - 1);
    for (int y = First; y <= Last; ++y) {
        std::uint32_t* row = pixels + y * Surface::Width;
        std::fill(row, row + First, background);
        std::fill(row + Last + 1, row + Surface::Width, background);
    }
}

// The AVX-512 build in blocks from column 0: each block's ticks, then its pixels.
void drawMonoMapAvx512(const IslandMap& map, Surface& picture2, ProgressSink& progress) {
    std::uint8_t* const codes = cellBytes();
    cellCodesAvx512(map, codes);
    const WidePalette palette = widePalette(picture2.background().value);
    clearBorder(picture2);
    std::uint32_t* const pixels = picture2.pixels().data();
    int ticked = First;
    for (int x0 = 0; x0 < MapSize; x0 += tiles::Size) {
        for (; ticked <= std::min(x0 + tiles::Size - 1, Last); ++ticked) {
            progress.DrawTick(ticked - 1, colors::MonoTick);
        }
        drawBlockAvx512(codes, x0, palette, pixels);
    }
}

}  // namespace

// Every pixel's final colour is a function of its cell and a few neighbours (the
// rules' table of final colours), so it is worked out 16 cells at a time on bytes
// (32 on the AVX2 path, 64 on the AVX-512 one) and then set from a table whose index 0 is the
// view's background. Every pixel of the drawn area is set, so clearing the whole view first, as the
// rules have it, would leave nothing there: only the border around it is cleared, before the first
// tick, which gives the same picture at half the writes. The drawn columns go in blocks of 16, set
// 16 pixels to a row (see pixel_tiles.h); the ticks of a block's columns all come, in order, before
// its first pixel, so each column's tick still comes before any pixel of that column. The last
// block and the last chunk of rows end on 317 and overlap the ones before, which sets some pixels
// twice to one colour. The AVX-512 build's blocks instead start on multiples of 16 from column 0
// and set the border columns they take in to the background once more.
void DrawMonoMap(const IslandMap& map, Surface& picture2, ProgressSink& progress) {
    static_assert(Surface::Width == MapSize && Surface::Height == MapSize);
    tiles::Palette palette;
    palette.fill(picture2.background().value);
    palette[LandBit] = colors::MonoLand.value;
    palette[LandBit | WhiteBit] = colors::MonoEnclosed.value;
    palette[LandBit | BlackBit] = colors::MonoInk.value;
    palette[BlackBit] = colors::MonoInk.value;

    if (useAvx512()) {
        drawMonoMapAvx512(map, picture2, progress);
        return;
    }
    const bool avx2 = useAvx2();
    const std::uint8_t* const land = landCells(map.HeightMap);
    clearBorder(picture2);
    std::uint32_t* const pixels = picture2.pixels().data();
    int ticked = First;
    for (int block = 0; block < Chunks; ++block) {
        const int x0 = std::min(First + tiles::Size * block, Last - (tiles::Size - 1));
        for (; ticked < x0 + tiles::Size; ++ticked) {
            progress.DrawTick(ticked - 1, colors::MonoTick);
        }
        if (avx2) {
            drawBlockAvx2(map, land, x0, palette, pixels);
            continue;
        }
        for (int chunk = 0; chunk < Chunks; ++chunk) {
            const int y = std::min(First + tiles::Size * chunk, Last - (tiles::Size - 1));
            tiles::Tile columns;
            for (int i = 0; i < tiles::Size; ++i) {
                columns.rows[i] = cellIndices(map, land, x0 + i, y);
            }
            tiles::paintTileBaseline(tiles::transpose(columns), palette,
                                     pixels + y * Surface::Width + x0);
        }
    }
}

}  // namespace orvalis

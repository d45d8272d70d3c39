// DrawMonoMap: the black-and-white map over the cells with x and y from 2 to 317:
// grey land, black coastline on the sea side, black river edges, white land cells
// enclosed by rivers, black peak triangles, and the sea and the border in the
// picture's background colour.
//
// The fast form: each pixel's index from its cell and a few neighbours, a column's
// cells at a time on bytes, turned round in tiles and set from a palette.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "render/render.h"
#include "simd/dispatch.h"
#include "simd/intrinsics.h"

#include "render/pixel_tiles.h"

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

// Two columns of zeros before and after the grid's cells, which the AVX2 and AVX-512
// builds' outermost blocks read beside the picture's edge.
constexpr std::size_t EdgeBytes = 2 * MapSize;

// A byte for every cell, for the land bytes or the AVX2 or AVX-512 build's codes. It lives as
// long as the thread, rather than being asked of the system on every map, and is
// written whole on every call, the edges never.
std::uint8_t* cellBytes() {
    static thread_local const auto buffer =
        std::make_unique<std::uint8_t[]>(EdgeBytes + Grid<float>::CellCount + EdgeBytes);
    return buffer.get() + EdgeBytes;
}

// 1 where the cell is land, 0 where it is sea, for every cell in storage order.
const std::uint8_t* landCells(const Grid<float>& height) {
    std::uint8_t* const land = cellBytes();
    const float* h = height.cells().data();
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

#if ORVALIS_WIDE_BUILDS
// The AVX2 build reads one byte plane of cell codes too, laid out for AVX2, which
// has no three-input logic: the index comes out of and/or/andnot and three shifts,
// each bit landing where it is wanted. Land is kept at three bits, and bits 1, 4 and
// 6 are always clear so that the shifted vectors bring nothing into the index bits.
enum : std::uint8_t {
    Avx2Land = 0x01 | 0x04 | 0x20,
    Avx2River = 0x08,
    Avx2Peak = 0x80,
};

// The colour index of the AVX2 build. Bit 2 is black; bit 0 is land or, where the
// cell is sea, land beside (then bit 2 is set as well); bit 1 is "enclosed by river",
// which counts only on land that is not black. Bits 3 to 7 are left over from the
// shifts and never read: the lookup takes the low three bits.
tiles::Palette paletteAvx2(std::uint32_t background) {
    tiles::Palette palette{};
    for (unsigned index = 0; index < 8; ++index) {
        if ((index & 4) != 0) {
            palette[index] = colors::MonoInk.value;
        } else if ((index & 1) == 0) {
            palette[index] = background;
        } else if ((index & 2) != 0) {
            palette[index] = colors::MonoEnclosed.value;
        } else {
            palette[index] = colors::MonoLand.value;
        }
    }
    return palette;
}

ORVALIS_TARGET_AVX2 __m256i load32(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ORVALIS_TARGET_AVX2 __m256i isLand(const float* h) {
    return _mm256_castps_si256(_mm256_cmp_ps(_mm256_loadu_ps(h), _mm256_setzero_ps(), _CMP_GT_OQ));
}

// One code byte for every cell in storage order, 32 cells at a time; "greater than" is
// the ordered compare of the SSE2 loop, so NaN is sea in both. The lane-wise packs are
// put back in order by one permute.
ORVALIS_TARGET_AVX2 void cellCodesAvx2(const IslandMap& map, std::uint8_t* codes) {
    const float* h = map.HeightMap.cells().data();
    const auto* river = reinterpret_cast<const std::uint8_t*>(map.RiverMap.cells().data());
    const auto* peak = reinterpret_cast<const std::uint8_t*>(map.PeakMap.cells().data());
    for (std::size_t i = 0; i < Grid<float>::CellCount; i += 32) {
        const __m256i packed =
            _mm256_packs_epi16(_mm256_packs_epi32(isLand(h + i), isLand(h + i + 8)),
                               _mm256_packs_epi32(isLand(h + i + 16), isLand(h + i + 24)));
        const __m256i land = _mm256_and_si256(
            _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)),
            _mm256_set1_epi8(static_cast<char>(Avx2Land)));
        // The flags are bytes of 0 or 1, so shifting 16-bit lanes keeps each in its byte.
        static_assert(Avx2River == 1 << 3 && Avx2Peak == 1 << 7);
        const __m256i rivers = _mm256_slli_epi16(load32(river + i), 3);
        const __m256i peaks = _mm256_slli_epi16(load32(peak + i), 7);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(codes + i),
                            _mm256_or_si256(land, _mm256_or_si256(rivers, peaks)));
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
using PaletteAvx512 = std::array<std::uint32_t, 32>;

PaletteAvx512 paletteAvx512(std::uint32_t background) {
    PaletteAvx512 palette;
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
#endif

}  // namespace

}  // namespace orvalis

#define ORVALIS_KERNELS "render/mono_map_kernels.h"
#include "simd/foreach_build.h"

namespace orvalis {

namespace {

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

#if ORVALIS_WIDE_BUILDS
// The AVX2 and AVX-512 builds: the cell codes, the border, then blocks of 16
// columns from column 0, each block's ticks and then its pixels.
template <typename Palette>
void drawInBlocksFromColumn0(const IslandMap& map, Surface& monoPicture, ProgressSink& progress,
                             void (*makeCodes)(const IslandMap&, std::uint8_t*),
                             const Palette& palette,
                             void (*drawBlock)(const std::uint8_t*, int, const Palette&,
                                               std::uint32_t*)) {
    std::uint8_t* const codes = cellBytes();
    makeCodes(map, codes);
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
#endif

void drawMonoMapBaseline(const IslandMap& map, Surface& monoPicture, ProgressSink& progress) {
    const Color background = monoPicture.background();
    tiles::Palette palette;
    palette.fill(background.value);
    palette[LandBit] = colors::MonoLand.value;
    palette[LandBit | WhiteBit] = colors::MonoEnclosed.value;
    palette[LandBit | BlackBit] = colors::MonoInk.value;
    palette[BlackBit] = colors::MonoInk.value;
    const std::uint8_t* const land = landCells(map.HeightMap);
    clearBorder(monoPicture);
    std::uint32_t* const pixels = monoPicture.pixels().data();
    int ticked = First;
    for (int block = 0; block < Chunks; ++block) {
        const int x0 = std::min(First + tiles::Size * block, Last - (tiles::Size - 1));
        for (; ticked < x0 + tiles::Size; ++ticked) {
            progress.DrawTick(ticked - 1, colors::MonoTick);
        }
        for (int chunk = 0; chunk < Chunks; ++chunk) {
            const int y = std::min(First + tiles::Size * chunk, Last - (tiles::Size - 1));
            simd::baseline::Tiles columns;
            for (int i = 0; i < tiles::Size; ++i) {
                columns.rows[i] = cellIndices(map, land, x0 + i, y);
            }
            tiles::paintTiles(simd::baseline::transposeTiles(columns).rows, palette,
                              pixels + y * Surface::Width + x0);
        }
    }
}

#if ORVALIS_WIDE_BUILDS
void drawMonoMapAvx2(const IslandMap& map, Surface& monoPicture, ProgressSink& progress) {
    drawInBlocksFromColumn0(map, monoPicture, progress, cellCodesAvx2,
                            paletteAvx2(monoPicture.background().value), simd::avx2::drawBlock);
}

void drawMonoMapAvx512(const IslandMap& map, Surface& monoPicture, ProgressSink& progress) {
    drawInBlocksFromColumn0(map, monoPicture, progress, cellCodesAvx512,
                            paletteAvx512(monoPicture.background().value), simd::avx512::drawBlock);
}

#endif

constexpr simd::PerBuild<void (*)(const IslandMap&, Surface&, ProgressSink&)> DrawMonoMapIn {
    .baseline = drawMonoMapBaseline,
#if ORVALIS_WIDE_BUILDS
    .avx2 = drawMonoMapAvx2, .avx512 = drawMonoMapAvx512,
#endif
};

}  // namespace

// Every pixel's final colour is a function of its cell and a few neighbours (the
// rules' table of final colours), so it is worked out 16, 32 or 64 cells at a time
// on bytes and then set from a table whose index 0 is the view's background. Every
// pixel of the drawn area is set, so clearing the whole view first, as the rules
// have it, would leave nothing there: only the border around it is cleared, before
// the first tick, which gives the same picture at half the writes. The drawn
// columns go in blocks of 16, set 16 pixels to a row (see pixel_tiles.h); the ticks
// of a block's columns all come, in order, before its first pixel, so each column's
// tick still comes before any pixel of that column. The SSE2 build's last block and
// last chunk of rows end on 317 and overlap the ones before, which sets some pixels
// twice to one colour; the AVX2 and AVX-512 builds' blocks start on multiples of 16
// from column 0 and set the border columns they take in to the background once more.
void DrawMonoMap(const IslandMap& map, Surface& monoPicture, ProgressSink& progress) {
    static_assert(Surface::Width == MapSize && Surface::Height == MapSize);
    DrawMonoMapIn.chosen()(map, monoPicture, progress);
}

}  // namespace orvalis

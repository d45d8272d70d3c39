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

// The same land bytes, 64 cells at a time, from the compares' masks; "greater than"
// is again the ordered compare.
ORVALIS_TARGET_AVX512 void landCellsAvx512(const float* h, std::uint8_t* land) {
    const auto landMask = [](const float* sixteen) ORVALIS_TARGET_AVX512 {
        return static_cast<std::uint64_t>(
            _mm512_cmp_ps_mask(_mm512_loadu_ps(sixteen), _mm512_setzero_ps(), _CMP_GT_OQ));
    };
    for (std::size_t i = 0; i < Grid<float>::CellCount; i += 64) {
        const std::uint64_t mask = landMask(h + i) | landMask(h + i + 16) << 16 |
                                   landMask(h + i + 32) << 32 | landMask(h + i + 48) << 48;
        _mm512_storeu_si512(land + i, _mm512_maskz_mov_epi8(mask, _mm512_set1_epi8(1)));
    }
}

// 1 where the cell is land, 0 where it is sea, for every cell in storage order. The
// buffer lives as long as the thread and is written whole on every call: asking the
// system for 100 KB on every map cost more than filling it.
const std::uint8_t* landCells(const Grid<float>& height) {
    static thread_local const auto buffer =
        std::make_unique_for_overwrite<std::uint8_t[]>(Grid<float>::CellCount);
    std::uint8_t* const land = buffer.get();
    const float* h = height.cells().data();
    if (useAvx512()) {
        landCellsAvx512(h, land);
        return land;
    }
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

ORVALIS_TARGET_AVX512 __m512i load64(const std::uint8_t* p) {
    return _mm512_loadu_si512(p);
}

// The same indices for 64 cells of column x from row y, on 64 bytes at once.
ORVALIS_TARGET_AVX512 __m512i cellIndicesAvx512(const IslandMap& map, const std::uint8_t* land,
                                                int x, int y) {
    constexpr std::size_t Column = MapSize;
    const std::size_t at = Grid<bool>::index(x, y);
    const auto* river = reinterpret_cast<const std::uint8_t*>(map.RiverMap.cells().data() + at);
    const auto* peak = reinterpret_cast<const std::uint8_t*>(map.PeakMap.cells().data() + at);
    const std::uint8_t* ground = land + at;

    const __m512i isLand = load64(ground);
    const __m512i landBeside =
        _mm512_or_si512(_mm512_or_si512(load64(ground + Column), load64(ground - Column)),
                        _mm512_or_si512(load64(ground + 1), load64(ground - 1)));
    const __m512i enclosed =
        _mm512_and_si512(_mm512_and_si512(load64(river + Column), load64(river - Column)),
                         _mm512_and_si512(load64(river + 1), load64(river - 1)));
    __m512i marked = _mm512_or_si512(load64(peak), load64(peak + Column));
    marked = _mm512_or_si512(marked, _mm512_or_si512(load64(peak - Column), load64(peak + 1)));
    marked = _mm512_or_si512(marked,
                             _mm512_or_si512(load64(peak + 2 * Column), load64(peak - 2 * Column)));
    marked = _mm512_or_si512(marked,
                             _mm512_or_si512(load64(peak + Column + 1), load64(peak - Column + 1)));
    marked = _mm512_or_si512(marked, load64(peak + 2));

    const __m512i riverEdge = _mm512_andnot_si512(enclosed, load64(river));
    const __m512i white = _mm512_and_si512(isLand, _mm512_andnot_si512(marked, enclosed));
    const __m512i blackLand = _mm512_and_si512(isLand, _mm512_or_si512(riverEdge, marked));
    const __m512i coast = _mm512_andnot_si512(isLand, landBeside);
    const __m512i black = _mm512_and_si512(_mm512_or_si512(blackLand, coast), _mm512_set1_epi8(1));
    return _mm512_or_si512(_mm512_or_si512(isLand, _mm512_slli_epi16(white, 1)),
                           _mm512_slli_epi16(black, 2));
}

// One block of 16 drawn columns from x0, four tiles (64 rows) at a time; the last
// quad of tiles ends on row 317 and overlaps the one before.
ORVALIS_TARGET_AVX512 void drawBlockAvx512(const IslandMap& map, const std::uint8_t* land, int x0,
                                           const tiles::Palette& palette, std::uint32_t* pixels) {
    constexpr int Rows = 4 * tiles::Size;
    for (int chunk = 0; chunk < (Last - First + Rows) / Rows; ++chunk) {
        const int y = std::min(First + Rows * chunk, Last - (Rows - 1));
        tiles::TileQuad columns;
        for (int i = 0; i < tiles::Size; ++i) {
            columns.rows[i] = cellIndicesAvx512(map, land, x0 + i, y);
        }
        tiles::paintTileQuadAvx512(tiles::transposeQuad(columns), palette,
                                   pixels + y * Surface::Width + x0);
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
// twice to one colour.
void DrawMonoMap(const IslandMap& map, Surface& picture2, ProgressSink& progress) {
    static_assert(Surface::Width == MapSize && Surface::Height == MapSize);
    tiles::Palette palette;
    palette.fill(picture2.background().value);
    palette[LandBit] = colors::MonoLand.value;
    palette[LandBit | WhiteBit] = colors::MonoEnclosed.value;
    palette[LandBit | BlackBit] = colors::MonoInk.value;
    palette[BlackBit] = colors::MonoInk.value;

    const std::uint8_t* const land = landCells(map.HeightMap);
    clearBorder(picture2);
    const bool avx2 = useAvx2();
    const bool avx512 = useAvx512();
    std::uint32_t* const pixels = picture2.pixels().data();
    int ticked = First;
    for (int block = 0; block < Chunks; ++block) {
        const int x0 = std::min(First + tiles::Size * block, Last - (tiles::Size - 1));
        for (; ticked < x0 + tiles::Size; ++ticked) {
            progress.DrawTick(ticked - 1, colors::MonoTick);
        }
        if (avx512) {
            drawBlockAvx512(map, land, x0, palette, pixels);
            continue;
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

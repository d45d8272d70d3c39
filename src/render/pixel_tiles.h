#pragma once

#include <array>
#include <cstdint>

#include "platform/surface.h"
#include "simd/intrinsics.h"

namespace orvalis::tiles {

constexpr int Size = 16;

// Both renderers work out a colour index for 16 cells of a column at a time, in the
// grid's column order, but a picture is stored row by row: setting it column by
// column touches a new cache line at every pixel. So they take 16 columns at once,
// turn each 16 x 16 tile of indices round (simd/tile_transpose.h), and set the pixels
// 16 to a row.

// Up to 16 colours by index; an index is below 16.
using Palette = std::array<std::uint32_t, 16>;

// Sets the 16 rows of a tile from its turned indices: row j of the tile goes to
// `corner + j * Surface::Width`. Pixels are set, never read.
#if ORVALIS_ARCH == ORVALIS_AARCH64
using TileRow = uint8x16_t;
#else
using TileRow = __m128i;
#endif
inline void paintTiles(const TileRow (&rows)[Size], const Palette& palette, std::uint32_t* corner) {
#if ORVALIS_ARCH == ORVALIS_WASM
    // WebAssembly looks sixteen bytes up at once (i8x16.swizzle): the palette as four
    // planes, byte k of every colour in plane k, gives a row's sixteen bytes of each
    // kind, which two rounds of interleaves put back together as pixels.
    const auto entries = [&](int i) { return wasm_v128_load(palette.data() + 4 * i); };
    const v128_t low01 = wasm_i8x16_shuffle(entries(0), entries(1), 0, 4, 8, 12, 16, 20, 24, 28, 1,
                                            5, 9, 13, 17, 21, 25, 29);
    const v128_t low23 = wasm_i8x16_shuffle(entries(2), entries(3), 0, 4, 8, 12, 16, 20, 24, 28, 1,
                                            5, 9, 13, 17, 21, 25, 29);
    const v128_t high01 = wasm_i8x16_shuffle(entries(0), entries(1), 2, 6, 10, 14, 18, 22, 26, 30,
                                             3, 7, 11, 15, 19, 23, 27, 31);
    const v128_t high23 = wasm_i8x16_shuffle(entries(2), entries(3), 2, 6, 10, 14, 18, 22, 26, 30,
                                             3, 7, 11, 15, 19, 23, 27, 31);
    const v128_t planes[4] = {
        wasm_i64x2_shuffle(low01, low23, 0, 2), wasm_i64x2_shuffle(low01, low23, 1, 3),
        wasm_i64x2_shuffle(high01, high23, 0, 2), wasm_i64x2_shuffle(high01, high23, 1, 3)};
    for (int j = 0; j < Size; ++j) {
        const v128_t red = wasm_i8x16_swizzle(planes[0], rows[j]);
        const v128_t green = wasm_i8x16_swizzle(planes[1], rows[j]);
        const v128_t blue = wasm_i8x16_swizzle(planes[2], rows[j]);
        const v128_t alpha = wasm_i8x16_swizzle(planes[3], rows[j]);
        const __m128i redGreen[2] = {_mm_unpacklo_epi8(red, green), _mm_unpackhi_epi8(red, green)};
        const __m128i blueAlpha[2] = {_mm_unpacklo_epi8(blue, alpha),
                                      _mm_unpackhi_epi8(blue, alpha)};
        std::uint32_t* row = corner + j * Surface::Width;
        for (int half = 0; half < 2; ++half) {
            wasm_v128_store(row + 8 * half, _mm_unpacklo_epi16(redGreen[half], blueAlpha[half]));
            wasm_v128_store(row + 8 * half + 4,
                            _mm_unpackhi_epi16(redGreen[half], blueAlpha[half]));
        }
    }
#else
    for (int j = 0; j < Size; ++j) {
        alignas(16) std::array<std::uint8_t, Size> indices;
#if ORVALIS_ARCH == ORVALIS_AARCH64
        vst1q_u8(indices.data(), rows[j]);
#else
        _mm_store_si128(reinterpret_cast<__m128i*>(indices.data()), rows[j]);
#endif
        std::uint32_t* row = corner + j * Surface::Width;
        for (int i = 0; i < Size; ++i) {
            row[i] = palette[indices[i]];
        }
    }
#endif
}

#if ORVALIS_ARCH == ORVALIS_X86_64
// Sets the 64 rows of four turned tiles, one above the other, from `corner`: a whole row of a tile,
// sixteen pixels, from sixteen indices by one permute of all sixteen colours and one 64-byte store.
ORVALIS_TARGET_AVX512 inline void paintTiles(const __m512i (&rows)[Size], const Palette& palette,
                                             std::uint32_t* corner) {
    const __m512i colours = _mm512_loadu_si512(palette.data());
    // The lane to take out must be known when compiling.
    const auto paintRow = [&]<int Tile>(int j) ORVALIS_TARGET_AVX512 {
        const __m128i indices = _mm512_extracti32x4_epi32(rows[j], Tile);
        _mm512_storeu_si512(corner + (Tile * Size + j) * Surface::Width,
                            _mm512_permutexvar_epi32(_mm512_cvtepu8_epi32(indices), colours));
    };
    for (int j = 0; j < Size; ++j) {
        paintRow.template operator()<0>(j);
        paintRow.template operator()<1>(j);
        paintRow.template operator()<2>(j);
        paintRow.template operator()<3>(j);
    }
}
#endif

}  // namespace orvalis::tiles

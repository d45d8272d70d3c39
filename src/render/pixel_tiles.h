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

// Up to 16 colours by index, for the builds that look colours up (AVX2 and
// AVX-512); an index is below 16.
using Palette = std::array<std::uint32_t, 16>;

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

#include "row_order.h"

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalis {

namespace {

// The pixels are 0x00BBGGRR words; read as bytes they are R, G, B and a spare byte.
static_assert(std::endian::native == std::endian::little);

constexpr std::size_t at(int x, int y) {
    return static_cast<std::size_t>(y) * MapSize + static_cast<std::size_t>(x);
}

#if defined(__SSE2__)

// A tile of 16 x 16 bytes turned round: rows[i] holds column x0 + i of the grid, cells
// y0 to y0 + 15, and afterwards rows[j] holds row y0 + j, cells x0 to x0 + 15. Four
// rounds of interleaving, each of twice the width.
void transposeBytes(__m128i (&rows)[16]) {
    __m128i t[16];
    for (int i = 0; i < 8; ++i) {
        t[2 * i] = _mm_unpacklo_epi8(rows[2 * i], rows[2 * i + 1]);
        t[2 * i + 1] = _mm_unpackhi_epi8(rows[2 * i], rows[2 * i + 1]);
    }
    for (int g = 0; g < 4; ++g) {
        for (int h = 0; h < 2; ++h) {
            const __m128i a = t[4 * g + h];
            const __m128i b = t[4 * g + 2 + h];
            rows[4 * g + 2 * h] = _mm_unpacklo_epi16(a, b);
            rows[4 * g + 2 * h + 1] = _mm_unpackhi_epi16(a, b);
        }
    }
    for (int g = 0; g < 2; ++g) {
        for (int h = 0; h < 4; ++h) {
            const __m128i a = rows[8 * g + h];
            const __m128i b = rows[8 * g + 4 + h];
            t[8 * g + 2 * h] = _mm_unpacklo_epi32(a, b);
            t[8 * g + 2 * h + 1] = _mm_unpackhi_epi32(a, b);
        }
    }
    for (int h = 0; h < 8; ++h) {
        rows[2 * h] = _mm_unpacklo_epi64(t[h], t[8 + h]);
        rows[2 * h + 1] = _mm_unpackhi_epi64(t[h], t[8 + h]);
    }
}

#endif

}  // namespace

void heightRows(const Grid<float>& heights, float* out, bool* land) {
    const float* cells = heights.cells().data();
#if defined(__SSE2__)
    // Tiles of 4 x 4 cells; a column of the grid starts on a cache line.
    const __m128 zero = _mm_setzero_ps();
    const __m128i one = _mm_set1_epi8(1);
    for (int x = 0; x < MapSize; x += 4) {
        for (int y = 0; y < MapSize; y += 4) {
            __m128 r0 = _mm_load_ps(cells + Grid<float>::index(x, y));
            __m128 r1 = _mm_load_ps(cells + Grid<float>::index(x + 1, y));
            __m128 r2 = _mm_load_ps(cells + Grid<float>::index(x + 2, y));
            __m128 r3 = _mm_load_ps(cells + Grid<float>::index(x + 3, y));
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            if (out != nullptr) {
                _mm_storeu_ps(out + at(x, y), r0);
                _mm_storeu_ps(out + at(x, y + 1), r1);
                _mm_storeu_ps(out + at(x, y + 2), r2);
                _mm_storeu_ps(out + at(x, y + 3), r3);
            }
            if (land != nullptr) {
                const __m128i above01 = _mm_packs_epi32(_mm_castps_si128(_mm_cmpgt_ps(r0, zero)),
                                                        _mm_castps_si128(_mm_cmpgt_ps(r1, zero)));
                const __m128i above23 = _mm_packs_epi32(_mm_castps_si128(_mm_cmpgt_ps(r2, zero)),
                                                        _mm_castps_si128(_mm_cmpgt_ps(r3, zero)));
                const __m128i flags = _mm_and_si128(_mm_packs_epi16(above01, above23), one);
                alignas(16) unsigned char bytes[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(bytes), flags);
                for (int j = 0; j < 4; ++j) {
                    std::memcpy(land + at(x, y + j), bytes + 4 * j, 4);
                }
            }
        }
    }
#else
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            const float height = cells[Grid<float>::index(x, y)];
            if (out != nullptr) {
                out[at(x, y)] = height;
            }
            if (land != nullptr) {
                land[at(x, y)] = height > 0;
            }
        }
    }
#endif
}

void flagRows(const Grid<bool>& flags, bool* out) {
    const bool* cells = flags.cells().data();
#if defined(__SSE2__)
    // Tiles of 16 x 16 cells, a byte each.
    for (int x = 0; x < MapSize; x += 16) {
        for (int y = 0; y < MapSize; y += 16) {
            __m128i rows[16];
            for (int i = 0; i < 16; ++i) {
                rows[i] = _mm_load_si128(
                    reinterpret_cast<const __m128i*>(cells + Grid<bool>::index(x + i, y)));
            }
            transposeBytes(rows);
            for (int j = 0; j < 16; ++j) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at(x, y + j)), rows[j]);
            }
        }
    }
#else
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            out[at(x, y)] = cells[Grid<bool>::index(x, y)];
        }
    }
#endif
}

void pictureRows(const Surface& picture, std::uint8_t* out) {
    // Four pixels, 16 bytes with their spare ones, become 12 bytes, written as one
    // 64-bit and one 32-bit word.
    const std::uint32_t* pixels = picture.pixels().data();
    const std::size_t count = picture.pixels().size();
    static_assert(Surface::Width * Surface::Height % 4 == 0);
    constexpr std::uint32_t Rgb = 0xFFFFFF;
    for (std::size_t i = 0; i < count; i += 4, out += 12) {
        const std::uint64_t first = (pixels[i] & Rgb) | std::uint64_t{pixels[i + 1] & Rgb} << 24 |
                                    std::uint64_t{pixels[i + 2] & 0xFFFF} << 48;
        const std::uint32_t last = (pixels[i + 2] >> 16 & 0xFF) | (pixels[i + 3] & Rgb) << 8;
        std::memcpy(out, &first, sizeof first);
        std::memcpy(out + sizeof first, &last, sizeof last);
    }
}

void pictureFromRows(const std::uint8_t* rgb, Surface& picture) {
    for (std::uint32_t& pixel : picture.pixels()) {
        pixel = std::uint32_t{rgb[0]} | std::uint32_t{rgb[1]} << 8 | std::uint32_t{rgb[2]} << 16;
        rgb += 3;
    }
}

}  // namespace orvalis

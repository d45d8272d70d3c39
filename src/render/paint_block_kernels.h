// A block's colour indices, worked out along its 16 columns, turned round and set as
// pixels 16 to a row from a palette of up to 16 colours: one source for both
// renderers (see simd/foreach_build.h). The AVX2 build has a painter of its own,
// as widening indices to 32 bits there takes a shuffle each unless they come from
// memory; the AVX-512 build turns the tiles whole and paints with tiles::paintTiles
// (the file that compiles these includes render/pixel_tiles.h first); the 128-bit
// builds work each pixel's bytes out of its index (see below). No include guard.

#include "simd/tile_transpose.h"

// Whether the renderers fill a block of open sea, whose pixels all take one colour,
// after a test of its cells (see belowEveryBand and nothingInReach), rather than
// work it out. It pays where a block is one or two tiles tall; the AVX-512 build's
// blocks, four tiles tall, are less often all open sea, and there the test measured
// no faster.
constexpr bool FillsOpenSea = ByteLanes <= 32;

// Sets the ByteLanes rows of 16 pixels from `corner` to one colour, for a block of
// rows whose pixels all take it.
inline void fillBlock(std::uint32_t colour, std::uint32_t* corner) {
    const Ints pixels = splatWords(colour);
    for (int j = 0; j < ByteLanes; ++j) {
#pragma GCC unroll 4
        for (int i = 0; i < TileSize; i += WordLanes) {
            storeInts(corner + j * Surface::Width + i, pixels);
        }
    }
}

#if ORVALIS_BUILD == ORVALIS_AVX2

// Where a block's column i goes among the rows handed to the transpose. The
// painter widens eight indices by broadcasting their eight bytes and shifting each
// 32-bit lane, which takes bytes 0, 4, 1, 5, 2, 6, 3, 7 in turn: so within each
// eight the even columns come first.
constexpr int slotOf(int i) {
    const int inEight = i % 8;
    return i - inEight + (inEight % 2 == 0 ? inEight / 2 : 4 + inEight / 2);
}

// Sets the 32 rows of two tiles, one above the other, from `corner`, column i of
// the block in columns.rows[slotOf(i)]. Eight pixels come from eight indices by one
// lane permute of the palette's first eight colours, which reads only the low three
// bits of an index. `corner` must be 32-byte aligned.
constexpr unsigned PaintedIndexBits = 7;  // the bits of an index that are read

inline void paintBlock(const Tiles& columns, const tiles::Palette& palette, std::uint32_t* corner) {
    const __m256i colours = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(palette.data()));
    const __m256i byteShifts = _mm256_setr_epi32(0, 0, 8, 8, 16, 16, 24, 24);
    // Three of the transpose's four rounds: after them each 64-bit lane holds the
    // eight indices of one row of eight pixels, and the fourth round would only
    // move whole lanes. eights[o][m] holds columns 8o ... 8o + 7, its 64-bit lane k
    // of 128-bit lane t row 16t + 2m + k. They are read back from memory eight bytes
    // at a time: a broadcast load takes no shuffle.
    __m256i turned[TileSize];
    interleaveThreeRounds(columns, turned);
    alignas(32) std::uint64_t stored[2][8][4];
#pragma GCC unroll 16
    for (int r = 0; r < TileSize; ++r) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(stored[r / 8][r % 8]), turned[r]);
    }
    // Read back through a pointer the compiler cannot follow: left to itself, it takes
    // the eight bytes out of the registers, with two shuffles each.
    const std::uint64_t(*eights)[8][4] = stored;
    __asm__("" : "+r"(eights));
#pragma GCC unroll 32
    for (int row = 0; row < 2 * TileSize; ++row) {
        const int tile = row / TileSize;
        const int m = row % TileSize / 2;
        const int k = row % 2;
#pragma GCC unroll 4
        for (int o = 0; o < 2; ++o) {
            const __m256i indices = _mm256_srlv_epi32(
                _mm256_set1_epi64x(static_cast<long long>(eights[o][m][2 * tile + k])), byteShifts);
            _mm256_store_si256(reinterpret_cast<__m256i*>(corner + row * Surface::Width + 8 * o),
                               _mm256_permutevar8x32_epi32(colours, indices));
        }
    }
}

#else

constexpr int slotOf(int i) {
    return i;
}

#if ORVALIS_WIDE_VECTORS

// Sets the ByteLanes rows of the block's tiles, one above the other, from `corner`,
// column i of the block in columns.rows[i]. Every index must be below 16.
constexpr unsigned PaintedIndexBits = 0xff;  // the bits of an index that are read

inline void paintBlock(const Tiles& columns, const tiles::Palette& palette, std::uint32_t* corner) {
    tiles::paintTiles(transposeTiles(columns).rows, palette, corner);
}

#else

// The 128-bit builds have no lookup of 32-bit colours (SSE2 has no byte shuffle
// either), and looking each pixel up by itself costs a load and a store a pixel. So
// each renderer works its pixels' bytes out of the indices by byte arithmetic, 16 at
// a time, and they are interleaved into pixels and stored four to a vector. The
// renderer says which bits of an index its arithmetic reads.
constexpr unsigned PaintedIndexBits = 7;

// Sixteen pixels' bytes: byte i of each vector belongs to pixel i, whose 0x00BBGGRR
// value is laid out red, green, blue, top in memory.
struct PixelBytes {
    Ints red, green, blue, top;
};

// Sets the 16 rows of the block's tile from `corner`, column i of the block in
// columns.rows[i]: row j's indices give `bytesOf(indices)`, stored as 16 pixels.
template <typename BytesOf>
inline void paintBlock(const Tiles& columns, const BytesOf& bytesOf, std::uint32_t* corner) {
    static_assert(ByteLanes == TileSize);
    const Tiles rows = transposeTiles(columns);
#pragma GCC unroll 2
    for (int j = 0; j < TileSize; ++j) {
        const PixelBytes b = bytesOf(rows.rows[j]);
        const Ints redGreenLow = interleaveLow<8>(b.red, b.green);
        const Ints redGreenHigh = interleaveHigh<8>(b.red, b.green);
        const Ints blueTopLow = interleaveLow<8>(b.blue, b.top);
        const Ints blueTopHigh = interleaveHigh<8>(b.blue, b.top);
        std::uint32_t* const row = corner + j * Surface::Width;
        storeInts(row, interleaveLow<16>(redGreenLow, blueTopLow));
        storeInts(row + 4, interleaveHigh<16>(redGreenLow, blueTopLow));
        storeInts(row + 8, interleaveLow<16>(redGreenHigh, blueTopHigh));
        storeInts(row + 12, interleaveHigh<16>(redGreenHigh, blueTopHigh));
    }
}

#endif

#endif

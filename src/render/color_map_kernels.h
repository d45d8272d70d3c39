// The colour map's blocks, one source for every build (see simd/foreach_build.h):
// ByteLanes cells of a column at a time become colour indices, 16 columns of them
// are turned round a tile at a time, and set as pixels 16 to a row
// (paint_block_kernels.h). No include guard.

#include "render/paint_block_kernels.h"

// The band index of ByteLanes cells of column x from row y, one byte each. The
// floors are whole numbers one apart (draw_color_map.cpp checks it), and a height is
// above the whole number k exactly when its ceiling is above k, so the index is
// ceil(h) less the first floor once h is clamped to half a unit beyond the first and
// last floors, which keeps it on the same side of every floor (and sends NaN, which
// is above none, to the lower clamp). A river cell takes the index of the band whose
// colour is the river's.
inline Ints cellIndices(const IslandMap& map, int x, int y) {
    const float* heights = map.HeightMap.cells().data() + Grid<float>::index(x, y);
    const bool* rivers = map.RiverMap.cells().data() + Grid<bool>::index(x, y);
    const Floats lowest = splatFloats(LowestClamp);
    const Floats highest = splatFloats(HighestClamp);
    const Ints offset = splatWords(CeilingToIndex);
    Ints bands[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        const Floats h = clampFloats(loadFloats(heights + k * WordLanes), lowest, highest);
        bands[k] = addWords(ceilToWords(h), offset);
    }
    return selectWhereFlag(loadInts(rivers), splatBytes(RiverIndex),
                           packWordsToBytes(bands[0], bands[1], bands[2], bands[3]));
}

#if ORVALIS_WIDE_VECTORS

// The wider builds look the colours up from the palette.
using BandColours = tiles::Palette;

#else

// The 128-bit builds work each pixel's bytes out of its band index (see
// paint_block_kernels.h) in the steps of BandBytes in draw_color_map.cpp, which
// checks them against the table of band colours.
struct BandColours {
    PixelBytes operator()(Ints band) const {
        const Ints sea = greaterThanBytes(splatBytes(BandBytes::FirstLand), band);
        // The band index is below 8: shifting words moves no bit into the next byte.
        const Ints band32 = shiftWordsLeft<5>(band);
        const Ints pair16 = bitAnd(shiftWordsRight<2>(band32), splatBytes(0x30));
        const Ints green =
            bitXor(subBytesSaturated(band32, splatBytes(BandBytes::GreenFall)), splatBytes(0xff));
        return {subBytes(addBytes(pair16, splatBytes(BandBytes::Red)),
                         bitAnd(sea, splatBytes(BandBytes::RedSea))),
                subBytes(green, bitAnd(sea, subBytes(splatBytes(BandBytes::GreenSea), band32))),
                addBytes(subBytes(splatBytes(BandBytes::Blue), pair16),
                         bitAnd(sea, splatBytes(BandBytes::BlueSea))),
                zeroInts()};
    }
};

#endif

// Whether no cell of the 16 columns from x0, ByteLanes rows from y, is a river cell
// or above the lowest floor: then every one takes the colour below every band. Most
// of a map is such open sea. The test goes column by column and stops at the first
// that holds land or shallows, since it must read what the index step reads again.
// NaN is above no floor: the maximum takes its second operand where either is NaN,
// so a NaN height drops out, as the index step sends it below every band.
inline bool belowEveryBand(const IslandMap& map, int x0, int y) {
    const float* heights = map.HeightMap.cells().data() + Grid<float>::index(x0, y);
    const bool* rivers = map.RiverMap.cells().data() + Grid<bool>::index(x0, y);
    const Floats lowestFloor = splatFloats(ColorBands[0].floor);
    const Floats zero = splatFloats(0.0f);
    for (int i = 0; i < TileSize; ++i, heights += MapSize, rivers += MapSize) {
        const Floats top = maxFloats(maxFloats(loadFloats(heights), loadFloats(heights + WordLanes)),
                                     maxFloats(loadFloats(heights + 2 * WordLanes),
                                               loadFloats(heights + 3 * WordLanes)));
        // The flags are bytes of 0 or 1, so a word of them is a positive whole number
        // where any is set.
        if (laneBits(eitherLanes(greaterThan(top, lowestFloor),
                                 greaterThan(wordsToFloats(loadInts(rivers)), zero))) != 0) {
            return false;
        }
    }
    return true;
}

// One block of the 16 columns from x0, ByteLanes rows at a time.
inline void drawBlock(const IslandMap& map, int x0, const tiles::Palette& palette,
                      std::uint32_t* pixels) {
    static_assert(MapSize % ByteLanes == 0);
    // A copy of its own, which the pixels written cannot alias, so the lookups need
    // not wait on the stores before them.
#if ORVALIS_WIDE_VECTORS
    const BandColours colours = palette;
#else
    static_cast<void>(palette);
    const BandColours colours;
#endif
    for (int y = 0; y < MapSize; y += ByteLanes) {
        std::uint32_t* const corner = pixels + y * Surface::Width + x0;
        if (FillsOpenSea && belowEveryBand(map, x0, y)) {
            fillBlock(BelowEveryBand.value, corner);
            continue;
        }
        Tiles columns;
        for (int i = 0; i < TileSize; ++i) {
            columns.rows[slotOf(i)] = cellIndices(map, x0 + i, y);
        }
        paintBlock(columns, colours, corner);
    }
}

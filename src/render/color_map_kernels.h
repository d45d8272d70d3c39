// The colour map's blocks, one source for every build (see simd/foreach_build.h):
// ByteLanes cells of a column at a time become colour indices, 16 columns of them
// are turned round a tile at a time, and set as pixels 16 to a row from the palette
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

// One block of the 16 columns from x0, ByteLanes rows at a time.
inline void drawBlock(const IslandMap& map, int x0, const tiles::Palette& palette,
                      std::uint32_t* pixels) {
    static_assert(MapSize % ByteLanes == 0);
    // A copy of its own, which the pixels written cannot alias, so the lookups need
    // not wait on the stores before them.
    const tiles::Palette colours = palette;
    for (int y = 0; y < MapSize; y += ByteLanes) {
        Tiles columns;
        for (int i = 0; i < TileSize; ++i) {
            columns.rows[slotOf(i)] = cellIndices(map, x0 + i, y);
        }
        paintBlock(columns, colours, pixels + y * Surface::Width + x0);
    }
}

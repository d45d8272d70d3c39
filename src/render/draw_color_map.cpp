// DrawColorMap: one pixel per cell, coloured by the height band it lies in, river
// cells in the shallow sea's light blue, column after column, each column's tick
// first.
//
// The fast form: colour indices for a column's cells at a time, turned round in
// tiles of 16 x 16 and set 16 pixels to a row (color_map_kernels.h).

#include <array>
#include <cstdint>

#include "render/color_bands.h"
#include "render/pixel_tiles.h"
#include "render/render.h"
#include "simd/dispatch.h"

namespace orvalis {

namespace {

// The painters take a palette of up to 16 colours, and the AVX2 one reads only the
// low three bits of an index.
static_assert(BandIndexCount <= 8 && RiverBandIndex < BandIndexCount);

constexpr auto RiverIndex = static_cast<std::uint8_t>(RiverBandIndex);

// The fast index step, ceil(h) less the first floor (color_map_kernels.h), holds
// only where the floors are whole numbers one apart.
static_assert(FloorsAreConsecutiveWholeNumbers);
constexpr float LowestClamp = ColorBands[0].floor - 0.5f;
constexpr float HighestClamp = ColorBands[ColorBandCount - 1].floor + 0.5f;
constexpr auto CeilingToIndex = static_cast<std::uint32_t>(-static_cast<int>(ColorBands[0].floor));

}  // namespace

}  // namespace orvalis

#define ORVALIS_KERNELS "render/color_map_kernels.h"
#include "simd/foreach_build.h"

namespace orvalis {

namespace {

using BlockDrawer = void (*)(const IslandMap&, int, const tiles::Palette&, std::uint32_t*);

ORVALIS_EXPORT(DrawBlock, drawBlock);

}  // namespace

// Every pixel's colour depends on its own cell alone: its colour index is worked
// out 16, 32 or 64 cells at a time (see cellIndices in color_map_kernels.h) and the
// pixels are set from a table. The columns go in blocks of 16, set 16 pixels to a row (see
// pixel_tiles.h); the ticks of a block's columns all come, in order, before its first pixel, so
// each column's tick still comes before any pixel of that column, and the picture ends the same as
// when set column after column.
void DrawColorMap(const IslandMap& map, Surface& colorPicture, ProgressSink& progress) {
    static_assert(Surface::Width == MapSize && Surface::Height == MapSize);
    static_assert(MapSize % tiles::Size == 0);
    tiles::Palette palette{};
    for (std::size_t i = 0; i < ColorsByBandIndex.size(); ++i) {
        palette[i] = ColorsByBandIndex[i].value;
    }
    static_assert(MapSize % (2 * tiles::Size) == 0);
    const BlockDrawer drawBlock = DrawBlock.chosen();
    std::uint32_t* const pixels = colorPicture.pixels().data();
    for (int x0 = 0; x0 < MapSize; x0 += tiles::Size) {
        for (int x = x0; x < x0 + tiles::Size; ++x) {
            progress.DrawTick(x, colors::ColorTick);
        }
        drawBlock(map, x0, palette, pixels);
    }
}

}  // namespace orvalis

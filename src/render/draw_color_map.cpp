// DrawColorMap: one pixel per cell, coloured by the height band it lies in, river
// cells in the shallow sea's light blue, column after column, each column's tick
// first.
//
// The fast form: colour indices for a column's cells at a time, turned round in
// tiles of 16 x 16 and set 16 pixels to a row (color_map_kernels.h).

#include <array>
#include <cstdint>

#include "render/pixel_tiles.h"
#include "render/render.h"
#include "simd/dispatch.h"

namespace orvalis {

namespace {

// The colour bands by index: the number of the thresholds -1, 0, 1, ..., 5 that the
// height is above. River cells take the shallow sea's index.
constexpr std::array<Color, 8> ColorsByIndex{
    colors::DeepSea,      colors::ShallowSea,   colors::HeightAbove0, colors::HeightAbove1,
    colors::HeightAbove2, colors::HeightAbove3, colors::HeightAbove4, colors::HeightAbove5};

constexpr std::uint8_t RiverIndex = 1;
static_assert(ColorsByIndex[RiverIndex].value == colors::River.value);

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
    for (std::size_t i = 0; i < ColorsByIndex.size(); ++i) {
        palette[i] = ColorsByIndex[i].value;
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

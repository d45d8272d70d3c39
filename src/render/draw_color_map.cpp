// DrawColorMap: one pixel per cell, coloured by the height band it lies in, river
// cells in the shallow sea's light blue, column after column, each column's tick
// first.
//
// The fast form: colour indices for a column's cells at a time, turned round in
// tiles of 16 x 16 and set 16 pixels to a row (color_map_kernels.h).

#include <array>
#include <cstdint>
#include <limits>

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

// The bytes of a band's colour by arithmetic on its band index b, as the 128-bit builds
// work them out sixteen pixels at a time (color_map_kernels.h): with s all ones on
// the two seas' bands (b below FirstLand) and p = 16 (b / 2),
//     red   = Red + p - (s & RedSea)
//     green = 255 - max(32 b - GreenFall, 0) - (s & (GreenSea - 32 b))
//     blue  = Blue - p + (s & BlueSea)
// modulo 256. colourOf is the same on one pixel, and the assert below holds it to the
// table of band colours.
struct BandBytes {
    static constexpr std::uint8_t FirstLand = 2;
    static constexpr std::uint8_t Red = 0x70;
    static constexpr std::uint8_t RedSea = 0x30;
    static constexpr std::uint8_t GreenFall = 0x41;
    static constexpr std::uint8_t GreenSea = 0x7f;
    static constexpr std::uint8_t Blue = 0x50;
    static constexpr std::uint8_t BlueSea = 0x90;

    static constexpr std::uint32_t colourOf(unsigned band) {
        const bool sea = band < FirstLand;
        const unsigned band32 = 32 * band;
        const unsigned pair16 = 16 * (band / 2);
        const unsigned red = (Red + pair16 - (sea ? RedSea : 0u)) & 0xffu;
        const unsigned green = (0xffu - (band32 > GreenFall ? band32 - GreenFall : 0u) -
                                (sea ? GreenSea - band32 : 0u)) &
                               0xffu;
        const unsigned blue = (Blue - pair16 + (sea ? BlueSea : 0u)) & 0xffu;
        return red | green << 8 | blue << 16;
    }
};
static_assert(BandIndexCount == 8 && [] {
    for (unsigned band = 0; band < BandIndexCount; ++band) {
        if (BandBytes::colourOf(band) != ColorsByBandIndex[band].value) {
            return false;
        }
    }
    return true;
}());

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

// DrawMonoMap: the black-and-white map over the cells with x and y from 2 to 317:
// grey land, black coastline on the sea side, black river edges, white land cells
// enclosed by rivers, black peak triangles, and the sea and the border in the
// picture's background colour.
//
// The fast form: one code byte for every cell, then each pixel's index from its
// cell's code and a few neighbours', a column's cells at a time on bytes, turned
// round in tiles and set from a palette (mono_map_kernels.h).

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/thread_buffers.h"
#include "render/render.h"
#include "simd/dispatch.h"

#include "render/pixel_tiles.h"

namespace orvalis {

namespace {

constexpr int First = 2;
constexpr int Last = MapSize - 3;  // 317

// Two columns of zeros before and after the grid's cells, which the outermost
// blocks read beside the picture's edge.
constexpr std::size_t EdgeBytes = 2 * MapSize;

// A byte for every cell, for the cell codes. It lives as long as the thread, rather
// than being asked of the system on every map, and is written whole on every call,
// the edges never.
struct CellBytes {
    std::uint8_t bytes[EdgeBytes + Grid<float>::CellCount + EdgeBytes];
};

std::uint8_t* cellBytes() {
    return ThreadBuffers::get<CellBytes>().bytes + EdgeBytes;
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

// The cell codes of the index by shifts, for instruction sets without three-input
// logic: the index comes out of and/or/and-not and three shifts, each bit landing
// where it is wanted. Land is kept at three bits, and bits 1, 4 and 6 are always
// clear so that the shifted vectors bring nothing into the index bits.
enum ShiftCode : std::uint8_t {
    ShiftLand = 0x01 | 0x04 | 0x20,
    ShiftRiver = 0x08,
    ShiftPeak = 0x80,
};

// The colours by the index by shifts. Bit 2 is black; bit 0 is land or, where the
// cell is sea, land beside (then bit 2 is set as well); bit 1 is "enclosed by
// river", which counts only on land that is not black.
constexpr std::uint8_t ShiftLandBit = 1;
constexpr std::uint8_t ShiftEnclosedBit = 2;
constexpr std::uint8_t ShiftBlackBit = 4;

constexpr tiles::Palette shiftPalette(std::uint32_t background) {
    tiles::Palette palette{};
    for (unsigned index = 0; index < palette.size(); ++index) {
        if ((index & ShiftBlackBit) != 0) {
            palette[index] = colors::MonoInk.value;
        } else if ((index & ShiftLandBit) == 0) {
            palette[index] = background;
        } else if ((index & ShiftEnclosedBit) != 0) {
            palette[index] = colors::MonoEnclosed.value;
        } else {
            palette[index] = colors::MonoLand.value;
        }
    }
    return palette;
}

// The grey of land in each byte, which the 128-bit builds work the pixels out from
// (ShiftColours in mono_map_kernels.h); here the same steps on one pixel, against
// the palette for two backgrounds.
constexpr std::uint8_t ShiftGrey = 0xc0;

constexpr std::uint32_t shiftColourOf(unsigned index, std::uint32_t background) {
    const unsigned landOrBlack = index & (ShiftLandBit | ShiftBlackBit);
    const unsigned level =
        landOrBlack == ShiftLandBit
            ? std::min(((index & ShiftEnclosedBit) << 5) + ShiftGrey, 0xffu) * 0x010101u
            : 0u;
    return level | (landOrBlack == 0 ? background : 0u);
}
static_assert([] {
    for (const std::uint32_t background : {0x00ffffffu, 0x12345678u}) {
        for (unsigned index = 0; index < 8; ++index) {
            if (shiftColourOf(index, background) != shiftPalette(background)[index]) {
                return false;
            }
        }
    }
    return true;
}());

#if ORVALIS_ARCH == ORVALIS_X86_64

// The cell codes of the index by three-input logic (AVX-512). Each flag sits at the
// bit where the colour index wants it after the tests over neighbours, so the index
// comes out of three bit selects with no shifts: the land and river flags are
// stored twice for that.
enum SelectCode : std::uint8_t {
    CodeLand = 1,         // index bit: land
    CodeRiver = 2,        // index bit: river
    CodeRiverAround = 4,  // AND over the four neighbours: enclosed by river
    CodePeakAround = 8,   // OR over the marker places: inside a marker
    CodeLandAround = 16,  // OR over the four neighbours: beside land
};

// The colours by the five-bit index by three-input logic, the code bits taken from
// the cell and from the tests over neighbours; a five-bit index needs two tables of
// sixteen, which one two-table permute reads as fast as one.
using SelectPalette = std::array<std::uint32_t, 32>;

SelectPalette selectPalette(std::uint32_t background) {
    SelectPalette palette;
    for (unsigned index = 0; index < palette.size(); ++index) {
        std::uint32_t colour = background;
        if ((index & CodeLand) == 0) {
            if ((index & CodeLandAround) != 0) {
                colour = colors::MonoInk.value;
            }
        } else if ((index & CodePeakAround) != 0) {
            colour = colors::MonoInk.value;
        } else if ((index & CodeRiverAround) != 0) {
            colour = colors::MonoEnclosed.value;
        } else if ((index & CodeRiver) != 0) {
            colour = colors::MonoInk.value;
        } else {
            colour = colors::MonoLand.value;
        }
        palette[index] = colour;
    }
    return palette;
}

#endif

}  // namespace

}  // namespace orvalis

#define ORVALIS_KERNELS "render/mono_map_kernels.h"
#include "simd/foreach_build.h"

namespace orvalis {

namespace {

ORVALIS_EXPORT(DrawMonoMapIn, drawMonoMap);

}  // namespace

// Every pixel's final colour is a function of its cell and a few neighbours (the
// rules' table of final colours), so it is worked out 16, 32 or 64 cells at a time
// on bytes and then set from a table whose index 0 is the view's background. Every
// pixel of the drawn area is set, so clearing the whole view first, as the rules
// have it, would leave nothing there: only the border around it is cleared, before
// the first tick, which gives the same picture at half the writes. The drawn
// columns go in blocks of 16, set 16 pixels to a row (see pixel_tiles.h); the ticks
// of a block's columns all come, in order, before its first pixel, so each column's
// tick still comes before any pixel of that column. The blocks start on multiples
// of 16 from column 0 and set the border columns they take in to the background
// once more; the last chunk of rows ends on 317 and overlaps the one before, which
// sets some pixels twice to one colour.
void DrawMonoMap(const IslandMap& map, Surface& monoPicture, ProgressSink& progress) {
    static_assert(Surface::Width == MapSize && Surface::Height == MapSize);
    DrawMonoMapIn.chosen()(map, monoPicture, progress);
}

}  // namespace orvalis

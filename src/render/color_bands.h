#pragma once

#include <array>
#include <cstddef>

#include "platform/color.h"

// The colour map's height bands, in one table that the colour map, the splat files,
// the contours and the vector pictures all read.
namespace orvalis {

// A band holds the heights above its floor (a strict greater-than) up to the next
// band's floor. Heights above no floor, and NaN, lie below every band.
struct ColorBand {
    float floor;
    Color color;
};

// The bands from the lowest up.
inline constexpr ColorBand ColorBands[] = {
    {-1, colors::ShallowSea},  {0, colors::HeightAbove0}, {1, colors::HeightAbove1},
    {2, colors::HeightAbove2}, {3, colors::HeightAbove3}, {4, colors::HeightAbove4},
    {5, colors::HeightAbove5},
};
inline constexpr int ColorBandCount = static_cast<int>(std::size(ColorBands));

// The colour below the lowest floor.
inline constexpr Color BelowEveryBand = colors::DeepSea;

// A height's band index: the number of floors it is above, 0 below every band to
// ColorBandCount above the highest floor. River cells take the index of the band
// whose colour is the river's.
inline constexpr int BandIndexCount = ColorBandCount + 1;

// The colours by band index.
inline constexpr std::array<Color, BandIndexCount> ColorsByBandIndex = [] {
    std::array<Color, BandIndexCount> byIndex{BelowEveryBand};
    for (int band = 0; band < ColorBandCount; ++band) {
        byIndex[static_cast<std::size_t>(band) + 1] = ColorBands[band].color;
    }
    return byIndex;
}();

inline constexpr int RiverBandIndex = [] {
    for (int index = 0; index < BandIndexCount; ++index) {
        if (ColorsByBandIndex[static_cast<std::size_t>(index)] == colors::River) {
            return index;
        }
    }
    return -1;
}();
static_assert(RiverBandIndex >= 0, "the river's colour is some band's");

// Whether the floors are whole numbers one apart, rising from the first: then the
// index of a height h is ceil(h) - first floor, once h is held within half a unit of
// the lowest and highest floors, which keeps it on the same side of every floor.
inline constexpr bool FloorsAreConsecutiveWholeNumbers = [] {
    for (int band = 0; band < ColorBandCount; ++band) {
        const float floor = ColorBands[band].floor;
        if (floor != ColorBands[0].floor + static_cast<float>(band) ||
            floor != static_cast<float>(static_cast<int>(floor))) {
            return false;
        }
    }
    return true;
}();

// The narrowest gap between two floors next to each other.
inline constexpr float NarrowestBand = [] {
    float narrowest = ColorBands[1].floor - ColorBands[0].floor;
    for (int band = 1; band + 1 < ColorBandCount; ++band) {
        const float gap = ColorBands[band + 1].floor - ColorBands[band].floor;
        narrowest = gap < narrowest ? gap : narrowest;
    }
    return narrowest;
}();
static_assert(ColorBandCount >= 2 && NarrowestBand > 0, "the floors rise");

// The band index of one height, as the rule reads: a strict test against each floor.
constexpr int bandIndex(double height) {
    int index = 0;
    while (index < ColorBandCount && height > ColorBands[index].floor) {
        ++index;
    }
    return index;
}

}  // namespace orvalis

#pragma once

#include "platform/color.h"

namespace orvalis {

// The colour map's bands from the lowest up: each holds the cells whose height is
// above its floor (a strict greater-than, as the colour map tests it), up to the next
// band's floor. The deep sea below the first floor is colors::DeepSea.
struct ColorBand {
    float floor;
    Color color;
};
inline constexpr ColorBand ColorBands[] = {
    {-1, colors::ShallowSea},  {0, colors::HeightAbove0}, {1, colors::HeightAbove1},
    {2, colors::HeightAbove2}, {3, colors::HeightAbove3}, {4, colors::HeightAbove4},
    {5, colors::HeightAbove5},
};

}  // namespace orvalis

#pragma once

#include <cstdint>

#include "map/island_map.h"
#include "platform/color.h"
#include "platform/surface.h"

namespace orvalis::testing {

// A picture in which every channel varies, and differently, so that a swapped
// channel, a flipped or shifted row, or a block taken from the wrong pixel shows.
inline Surface patternSurface() {
    Surface surface;
    for (int y = 0; y < Surface::Height; ++y) {
        for (int x = 0; x < Surface::Width; ++x) {
            surface.setPixel(
                x, y,
                Color::fromRgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(x * 7 + y * 13)));
        }
    }
    return surface;
}

// Heights exact in a float and different in every cell, negative on the left half.
inline Grid<float> patternHeights() {
    Grid<float> heights;
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            heights(x, y) = static_cast<float>((x - 160) * 1024 + y) + 0.375f;
        }
    }
    return heights;
}

}  // namespace orvalis::testing

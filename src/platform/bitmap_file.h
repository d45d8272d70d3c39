#pragma once

#include <cstdint>
#include <vector>

#include "platform/surface.h"

namespace orvalis {

// 96 dots per inch, the usual value in a Windows bitmap, written into every picture
// file, BMP and PNG alike: set explicitly, so the same picture gives the same bytes
// everywhere.
inline constexpr std::uint32_t DotsPerMeter = 3780;

// The picture as the bytes of a Windows bitmap file: a 14-byte file header, a
// 40-byte BITMAPINFOHEADER, then 24 bits a pixel (blue, green, red) with no palette,
// rows from the bottom up, at 96 dots per inch. Every program that saves a picture
// as a BMP writes these bytes.
std::vector<std::uint8_t> encodeBitmap(const Surface& surface);

}  // namespace orvalis

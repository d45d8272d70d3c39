#pragma once

#include <cstdint>
#include <vector>

#include "platform/surface.h"

namespace orvalis {

// The picture as the bytes of a Windows bitmap file: a 14-byte file header, a
// 40-byte BITMAPINFOHEADER, then 24 bits a pixel (blue, green, red) with no palette,
// rows from the bottom up, at 96 dots per inch. Every program that saves a picture
// as a BMP writes these bytes.
std::vector<std::uint8_t> encodeBitmap(const Surface& surface);

}  // namespace orvalis

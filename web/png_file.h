#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orvalis {

// PNG files for the page, on the standard library alone: the browser build has no zlib,
// so the image data is stored in deflate's uncompressed blocks. A reader gets the same
// pixels as from the tool's files of the same map, in a larger file.

// PNG's colour types.
enum class PngColor : std::uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, RgbAlpha = 6 };

struct PngImage {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    PngColor color = PngColor::Rgb;
    // The rows from the top, each (width * channels * bitDepth + 7) / 8 bytes, samples
    // of 16 bits in PNG's own order, the high byte first.
    std::span<const std::uint8_t> rows;
    // For a palette image, the colours as R, G, B bytes.
    std::span<const std::uint8_t> palette;
};

// The image as the bytes of a PNG file: the header, the palette where there is one,
// the physical pixel size where dotsPerMeter is above 0, the data and the end.
std::vector<std::uint8_t> encodePng(const PngImage& image, std::uint32_t dotsPerMeter = 0);

// The CRC-32 of bytes (the one of PNG's chunks, ZIP and gzip), continued from crc.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace orvalis

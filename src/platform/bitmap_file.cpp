#include "platform/bitmap_file.h"

#include <cstddef>

namespace orvalis {

namespace {

constexpr std::uint32_t FileHeaderSize = 14;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t BytesPerPixel = 3;
// Rows are padded to whole 32-bit words.
constexpr std::uint32_t RowBytes = (Surface::Width * BytesPerPixel + 3) / 4 * 4;
constexpr std::uint32_t PixelBytes = RowBytes * Surface::Height;

void put16(std::uint8_t*& at, std::uint32_t value) {
    *at++ = static_cast<std::uint8_t>(value);
    *at++ = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t*& at, std::uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> encodeBitmap(const Surface& surface) {
    std::vector<std::uint8_t> bytes(FileHeaderSize + InfoHeaderSize + PixelBytes);
    std::uint8_t* at = bytes.data();
    *at++ = 'B';
    *at++ = 'M';
    put32(at, static_cast<std::uint32_t>(bytes.size()));
    put32(at, 0);  // two reserved words
    put32(at, FileHeaderSize + InfoHeaderSize);
    put32(at, InfoHeaderSize);
    put32(at, Surface::Width);
    put32(at, Surface::Height);  // positive: rows from the bottom up
    put16(at, 1);                // planes
    put16(at, BytesPerPixel * 8);
    put32(at, 0);  // no compression
    put32(at, PixelBytes);
    put32(at, DotsPerMeter);
    put32(at, DotsPerMeter);
    put32(at, 0);  // no palette
    put32(at, 0);
    for (int y = Surface::Height - 1; y >= 0; --y) {
        std::uint8_t* const row = at;
        for (int x = 0; x < Surface::Width; ++x) {
            const Color color = surface.pixel(x, y);
            *at++ = color.blue();
            *at++ = color.green();
            *at++ = color.red();
        }
        at = row + RowBytes;
    }
    return bytes;
}

}  // namespace orvalis

#include "png_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace orvalis {

namespace {

// Eight tables, so that the CRC goes eight bytes a step (slicing by eight).
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        tables[0][n] = c;
    }
    for (std::size_t t = 1; t < 8; ++t) {
        for (std::size_t n = 0; n < 256; ++n) {
            const std::uint32_t before = tables[t - 1][n];
            tables[t][n] = (before >> 8) ^ tables[0][before & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables Crc = makeCrcTables();

void appendBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A chunk: its length, type, data and the CRC of type and data.
class Chunk {
public:
    Chunk(std::vector<std::uint8_t>& out, std::string_view type, std::size_t length)
        : out(out), start(out.size() + 4) {
        if (length > 0x7FFFFFFFu) {
            throw std::length_error("a PNG chunk longer than 2^31 - 1 bytes");
        }
        out.reserve(out.size() + 12 + length);
        appendBig32(out, static_cast<std::uint32_t>(length));
        out.insert(out.end(), type.begin(), type.end());
    }
    ~Chunk() {
        const std::span<const std::uint8_t> typeAndData(out.data() + start, out.size() - start);
        appendBig32(out, crc32(typeAndData));
    }
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

private:
    std::vector<std::uint8_t>& out;
    std::size_t start;
};

int channelsOf(PngColor color) {
    switch (color) {
        case PngColor::Grey:
        case PngColor::Palette:
            return 1;
        case PngColor::GreyAlpha:
            return 2;
        case PngColor::Rgb:
            return 3;
        case PngColor::RgbAlpha:
            return 4;
    }
    return 1;
}

// Adler-32, zlib's check of the uncompressed data, over the filtered rows.
class Adler32 {
public:
    void add(std::span<const std::uint8_t> bytes) {
        // 5552 bytes is the most that can be summed before the sums leave 32 bits.
        constexpr std::size_t Run = 5552;
        while (!bytes.empty()) {
            const std::size_t n = std::min(Run, bytes.size());
            for (const std::uint8_t byte : bytes.first(n)) {
                a += byte;
                b += a;
            }
            a %= Modulus;
            b %= Modulus;
            bytes = bytes.subspan(n);
        }
    }
    std::uint32_t value() const { return b << 16 | a; }

private:
    static constexpr std::uint32_t Modulus = 65521;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
};

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    crc = ~crc;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t low = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                         std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
        crc = Crc[7][low & 0xFF] ^ Crc[6][(low >> 8) & 0xFF] ^ Crc[5][(low >> 16) & 0xFF] ^
              Crc[4][low >> 24] ^ Crc[3][p[4]] ^ Crc[2][p[5]] ^ Crc[1][p[6]] ^ Crc[0][p[7]];
    }
    for (; n > 0; --n, ++p) {
        crc = Crc[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

std::vector<std::uint8_t> encodePng(const PngImage& image, std::uint32_t dotsPerMeter) {
    const std::size_t rowBytes =
        (static_cast<std::size_t>(image.width) * channelsOf(image.color) * image.bitDepth + 7) / 8;
    if (image.rows.size() != rowBytes * static_cast<std::size_t>(image.height)) {
        throw std::invalid_argument("the rows are not the image's size");
    }
    // Each row behind its filter byte, 0 (none), in deflate's stored blocks of at most
    // 65535 bytes, each behind its five bytes of header.
    const std::size_t filtered = (rowBytes + 1) * static_cast<std::size_t>(image.height);
    constexpr std::size_t MaxStored = 65535;
    const std::size_t blocks = std::max<std::size_t>(1, (filtered + MaxStored - 1) / MaxStored);
    const std::size_t dataLength = 2 + filtered + 5 * blocks + 4;

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    {
        Chunk header(out, "IHDR", 13);
        appendBig32(out, static_cast<std::uint32_t>(image.width));
        appendBig32(out, static_cast<std::uint32_t>(image.height));
        out.push_back(static_cast<std::uint8_t>(image.bitDepth));
        out.push_back(static_cast<std::uint8_t>(image.color));
        out.insert(out.end(), {0, 0, 0});  // deflate, adaptive filters, no interlace
    }
    if (dotsPerMeter > 0) {
        Chunk physical(out, "pHYs", 9);
        appendBig32(out, dotsPerMeter);
        appendBig32(out, dotsPerMeter);
        out.push_back(1);  // the unit is the metre
    }
    if (image.color == PngColor::Palette) {
        Chunk palette(out, "PLTE", image.palette.size());
        out.insert(out.end(), image.palette.begin(), image.palette.end());
    }
    {
        Chunk data(out, "IDAT", dataLength);
        // zlib's header: deflate with a 32 KB window, no dictionary, the fastest level.
        out.insert(out.end(), {0x78, 0x01});
        Adler32 check;
        std::size_t inBlock = 0;
        std::size_t left = filtered;
        const auto startBlock = [&] {
            const std::size_t length = std::min(MaxStored, left);
            const bool last = length == left;
            out.push_back(last ? 1 : 0);
            out.push_back(static_cast<std::uint8_t>(length & 0xFF));
            out.push_back(static_cast<std::uint8_t>(length >> 8));
            out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
            out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
            inBlock = length;
        };
        // Writes bytes of the filtered rows, starting a block wherever one is full.
        const auto put = [&](std::span<const std::uint8_t> bytes) {
            check.add(bytes);
            while (!bytes.empty()) {
                if (inBlock == 0) {
                    startBlock();
                }
                const std::size_t n = std::min(inBlock, bytes.size());
                out.insert(out.end(), bytes.begin(),
                           bytes.begin() + static_cast<std::ptrdiff_t>(n));
                inBlock -= n;
                left -= n;
                bytes = bytes.subspan(n);
            }
        };
        if (filtered == 0) {
            startBlock();
        }
        constexpr std::uint8_t NoFilter[1] = {0};
        for (int y = 0; y < image.height; ++y) {
            put(NoFilter);
            put(image.rows.subspan(static_cast<std::size_t>(y) * rowBytes, rowBytes));
        }
        appendBig32(out, check.value());
    }
    { Chunk end(out, "IEND", 0); }
    return out;
}

}  // namespace orvalis

#include "platform/bitmap_file.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <string>
#include <vector>

#include "make_map/make_map.h"
#include "platform/map_file_name.h"
#include "support/pattern_surface.h"

namespace orvalis {
namespace {

// What Qt's own BMP writer makes of the picture as a 32-bit image without alpha at
// 96 dots per inch: the bytes the desktop has always saved.
QByteArray qtBitmap(const Surface& surface) {
    QImage image(Surface::Width, Surface::Height, QImage::Format_RGB32);
    for (int y = 0; y < Surface::Height; ++y) {
        for (int x = 0; x < Surface::Width; ++x) {
            const Color color = surface.pixel(x, y);
            image.setPixel(x, y, qRgb(color.red(), color.green(), color.blue()));
        }
    }
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "bmp").write(image);
    return bytes;
}

QByteArray asBytes(const std::vector<std::uint8_t>& bitmap) {
    return QByteArray(reinterpret_cast<const char*>(bitmap.data()),
                      static_cast<qsizetype>(bitmap.size()));
}

TEST(bitmap_file, gives_the_bytes_of_qts_bmp_writer) {
    IslandMap map;
    RandomSource random(7);
    NoProgress progress;
    Surface colorPicture;
    Surface monoPicture(Color::fromRgb(0x12, 0x34, 0x56));
    MakeMap(map, random, progress, colorPicture, monoPicture);

    const struct {
        const char* name;
        Surface surface;
    } cases[] = {
        {"blank", Surface{}},
        {"pattern", testing::patternSurface()},
        {"colour map", colorPicture},
        {"mono map", monoPicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = qtBitmap(c.surface);
        ASSERT_EQ(expected.size(), 54 + 320 * 320 * 3);
        EXPECT_TRUE(asBytes(encodeBitmap(c.surface)) == expected);
    }
}

TEST(map_file_name, is_the_seed_and_the_map_number_with_at_least_four_digits) {
    const struct {
        std::uint32_t seed;
        int k;
        const char* stem;
    } cases[] = {
        {7, 1, "island-7-0001"},
        {0, 0, "island-0-0000"},
        {123, 9999, "island-123-9999"},
        {4294967295u, 1000000, "island-4294967295-1000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapFileStem(c.seed, c.k), c.stem);
    }
}

}  // namespace
}  // namespace orvalis

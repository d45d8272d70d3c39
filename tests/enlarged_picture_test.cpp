// Pictures enlarged with whole blocks of pixels, decoded by Qt's own readers.
#include "output/enlarged_picture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <string>

#include "output/image_file.h"
#include "support/pattern_surface.h"

namespace orvalis {
namespace {

using testing::patternSurface;

struct Enlargement {
    ImageFormat format;
    int scale;
};

class enlarged_picture_scales : public ::testing::TestWithParam<Enlargement> {};

TEST_P(enlarged_picture_scales, every_pixel_becomes_a_whole_block_of_its_colour) {
    const auto [format, scale] = GetParam();
    const Surface surface = patternSurface();
    const QByteArray bytes = encodeEnlargedPicture(surface, format, scale);
    if (scale == 1) {
        EXPECT_EQ(bytes, encodePicture(surface, format));
    }
    const QImage image = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(Surface::Width * scale, Surface::Height * scale));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const Color color = surface.pixel(x / scale, y / scale);
            ASSERT_EQ(line[x], qRgb(color.red(), color.green(), color.blue())) << x << ", " << y;
        }
    }
}

// An enlarged map is still a palette PNG, of the same depth as the picture itself.
TEST(enlarged_picture, keeps_the_palette_of_a_png) {
    Surface surface(colors::White);
    for (int x = 0; x < Surface::Width; ++x) {
        surface.setPixel(x, x,
                         x % 2 == 0 ? Color::fromRgb(0, 0, 0) : Color::fromRgb(0x80, 0x80, 0x80));
    }
    const QImage original = QImage::fromData(encodePicture(surface, ImageFormat::Png));
    const QImage enlarged = QImage::fromData(encodeEnlargedPicture(surface, ImageFormat::Png, 4));
    EXPECT_EQ(original.format(), QImage::Format_Indexed8);
    EXPECT_EQ(enlarged.format(), original.format());
    EXPECT_EQ(enlarged.colorTable(), original.colorTable());
}

INSTANTIATE_TEST_SUITE_P(enlarged_picture, enlarged_picture_scales,
                         ::testing::Values(Enlargement{.format = ImageFormat::Bmp, .scale = 1},
                                           Enlargement{.format = ImageFormat::Png, .scale = 1},
                                           Enlargement{.format = ImageFormat::Bmp, .scale = 3},
                                           Enlargement{.format = ImageFormat::Png, .scale = 7},
                                           Enlargement{.format = ImageFormat::Bmp, .scale = 16}),
                         [](const ::testing::TestParamInfo<Enlargement>& row) {
                             return std::string(row.param.format == ImageFormat::Bmp ? "bmp"
                                                                                     : "png") +
                                    "_" + std::to_string(row.param.scale);
                         });

}  // namespace
}  // namespace orvalis

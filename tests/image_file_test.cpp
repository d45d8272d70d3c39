#include "output/image_file.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

#include "make_map/make_map.h"
#include "output/height_export.h"
#include "output/output_folder.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/pattern_surface.h"

namespace orvalis {
namespace {

using testing::patternSurface;
using testing::readAll;

using testing::FileSizeLimit;

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

template <typename T>
T littleEndianAt(const QByteArray& bytes, qsizetype offset) {
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

// A Windows bitmap read field by field, as the format defines it; only the one shape
// the writer is meant to produce is accepted.
struct Bitmap {
    std::uint32_t fileSize = 0;
    std::uint32_t pixelOffset = 0;
    std::uint32_t infoSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::int32_t dotsPerMeterX = 0;
    std::int32_t dotsPerMeterY = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<Color> pixels;  // row by row from the top
};

Bitmap decodeBitmap(const QByteArray& bytes) {
    Bitmap bmp;
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        return bmp;
    }
    bmp.fileSize = littleEndianAt<std::uint32_t>(bytes, 2);
    bmp.pixelOffset = littleEndianAt<std::uint32_t>(bytes, 10);
    bmp.infoSize = littleEndianAt<std::uint32_t>(bytes, 14);
    bmp.width = littleEndianAt<std::int32_t>(bytes, 18);
    bmp.height = littleEndianAt<std::int32_t>(bytes, 22);
    bmp.planes = littleEndianAt<std::uint16_t>(bytes, 26);
    bmp.bitsPerPixel = littleEndianAt<std::uint16_t>(bytes, 28);
    bmp.compression = littleEndianAt<std::uint32_t>(bytes, 30);
    bmp.dotsPerMeterX = littleEndianAt<std::int32_t>(bytes, 38);
    bmp.dotsPerMeterY = littleEndianAt<std::int32_t>(bytes, 42);
    bmp.colorsUsed = littleEndianAt<std::uint32_t>(bytes, 46);
    if (bmp.bitsPerPixel != 24 || bmp.width <= 0 || bmp.height <= 0) {
        return bmp;
    }
    // Rows are padded to four bytes and stored from the bottom row up.
    const qsizetype stride = (qsizetype{bmp.width} * 3 + 3) / 4 * 4;
    if (bmp.pixelOffset + stride * bmp.height > bytes.size()) {
        return bmp;
    }
    for (int y = 0; y < bmp.height; ++y) {
        const qsizetype row = bmp.pixelOffset + (bmp.height - 1 - y) * stride;
        for (int x = 0; x < bmp.width; ++x) {
            const auto* bgr =
                reinterpret_cast<const std::uint8_t*>(bytes.constData() + row + 3 * x);
            bmp.pixels.push_back(Color::fromRgb(bgr[2], bgr[1], bgr[0]));
        }
    }
    return bmp;
}

std::vector<Color> surfacePixels(const Surface& surface) {
    std::vector<Color> pixels;
    for (const std::uint32_t value : surface.pixels()) {
        pixels.push_back(Color{value});
    }
    return pixels;
}

// The pixels of a decoded 320 x 320 image, row by row, as colours.
std::vector<Color> imagePixels(const QImage& image) {
    std::vector<Color> pixels;
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 320; ++x) {
            const QRgb rgb = image.pixel(x, y);
            pixels.push_back(Color::fromRgb(static_cast<std::uint8_t>(qRed(rgb)),
                                            static_cast<std::uint8_t>(qGreen(rgb)),
                                            static_cast<std::uint8_t>(qBlue(rgb))));
        }
    }
    return pixels;
}

class ImageFile : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
};
// Suites take the component's name first, so that ctest -R ^<component> finds them.
using image_file_writes = ImageFile;

TEST_F(image_file_writes, bmp_is_a_24_bit_bottom_up_bitmap_of_the_exact_pixels) {
    const Surface surface = patternSurface();
    ASSERT_EQ(writeImageFile(surface, path("map.bmp"), ImageFormat::Bmp), "");
    const QByteArray bytes = readAll(path("map.bmp"));
    ASSERT_EQ(bytes.size(), 307254);

    const Bitmap bmp = decodeBitmap(bytes);
    EXPECT_EQ(bmp.fileSize, 307254u);
    EXPECT_EQ(bmp.pixelOffset, 54u);
    EXPECT_EQ(bmp.infoSize, 40u);  // BITMAPINFOHEADER
    EXPECT_EQ(bmp.width, 320);
    EXPECT_EQ(bmp.height, 320);  // positive: bottom-up
    EXPECT_EQ(bmp.planes, 1);
    EXPECT_EQ(bmp.bitsPerPixel, 24);
    EXPECT_EQ(bmp.compression, 0u);
    EXPECT_EQ(bmp.dotsPerMeterX, 3780);
    EXPECT_EQ(bmp.dotsPerMeterY, 3780);
    EXPECT_EQ(bmp.colorsUsed, 0u);
    EXPECT_TRUE(bmp.pixels == surfacePixels(surface));
}

TEST_F(image_file_writes, png_reads_back_as_the_exact_pixels) {
    const Surface surface = patternSurface();
    ASSERT_EQ(writeImageFile(surface, path("map.png"), ImageFormat::Png), "");
    QImageReader reader(path("map.png"));
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(320, 320));
    EXPECT_TRUE(imagePixels(image) == surfacePixels(surface));
}

// A picture of `colors` colours, each in a band of rows, so every colour shows.
Surface bandedSurface(int colors) {
    Surface surface;
    for (int y = 0; y < Surface::Height; ++y) {
        const int band = y * colors / Surface::Height;
        for (int x = 0; x < Surface::Width; ++x) {
            // Colours that no grey ramp or channel order could stand in for.
            surface.setPixel(x, y,
                             Color::fromRgb(static_cast<std::uint8_t>(band), 200,
                                            static_cast<std::uint8_t>(255 - band / 2)));
        }
    }
    return surface;
}

// The pictures of the second map of seed 9, the monochrome one on a coloured sea.
struct MapPictures {
    Surface color;
    Surface mono{Color::fromRgb(0x33, 0x66, 0xCC)};
};

const MapPictures& mapPictures() {
    static const MapPictures pictures = [] {
        MapPictures made;
        IslandMap map;
        RandomSource random(9);
        NoProgress progress;
        for (int k = 0; k < 2; ++k) {
            MakeMap(map, random, progress, made.color, made.mono);
        }
        return made;
    }();
    return pictures;
}

struct PngPicture {
    const char* name;
    std::function<Surface()> make;
    int bitDepth;
    int colorType;      // 3 palette, 2 RGB
    int paletteColors;  // entries in PLTE, 0 for none
};

void PrintTo(const PngPicture& value, std::ostream* out) {
    *out << value.name;
}

class PngPictures : public ::testing::TestWithParam<PngPicture> {};

// Read back by Qt's reader, every pixel is the picture's, and the file takes the
// smallest form that Qt's PNG writer has for the picture's colours.
TEST_P(PngPictures, read_back_as_the_exact_pixels_at_the_smallest_depth) {
    const PngPicture& picture = GetParam();
    const Surface surface = picture.make();
    const QByteArray bytes = encodePicture(surface, ImageFormat::Png);

    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(320, 320)) << reader.errorString().toStdString();
    EXPECT_TRUE(imagePixels(image) == surfacePixels(surface));

    // IHDR is the first chunk: its data starts at byte 16.
    ASSERT_GT(bytes.size(), 33);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[24]), picture.bitDepth);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[25]), picture.colorType);
    const qsizetype plte = bytes.indexOf("PLTE");
    if (picture.paletteColors == 0) {
        EXPECT_EQ(plte, -1);
    } else {
        ASSERT_GT(plte, 4);
        EXPECT_EQ(qFromBigEndian<std::uint32_t>(bytes.constData() + plte - 4),
                  3u * static_cast<unsigned>(picture.paletteColors));
    }
    EXPECT_EQ(bytes.indexOf("tRNS"), -1);
}

INSTANTIATE_TEST_SUITE_P(image_file, PngPictures,
                         ::testing::Values(PngPicture{.name = "color_map",
                                                      .make = [] { return mapPictures().color; },
                                                      .bitDepth = 8,
                                                      .colorType = 3,
                                                      .paletteColors = 8},
                                           PngPicture{.name = "mono_map_on_a_coloured_sea",
                                                      .make = [] { return mapPictures().mono; },
                                                      .bitDepth = 8,
                                                      .colorType = 3,
                                                      .paletteColors = 4},
                                           PngPicture{
                                               .name = "one_colour",
                                               .make = [] { return Surface(colors::DeepSea); },
                                               .bitDepth = 1,
                                               .colorType = 3,
                                               .paletteColors = 1},
                                           PngPicture{.name = "two_colours",
                                                      .make = [] { return bandedSurface(2); },
                                                      .bitDepth = 1,
                                                      .colorType = 3,
                                                      .paletteColors = 2},
                                           PngPicture{.name = "three_colours",
                                                      .make = [] { return bandedSurface(3); },
                                                      .bitDepth = 8,
                                                      .colorType = 3,
                                                      .paletteColors = 3},
                                           PngPicture{.name = "256_colours",
                                                      .make = [] { return bandedSurface(256); },
                                                      .bitDepth = 8,
                                                      .colorType = 3,
                                                      .paletteColors = 256},
                                           PngPicture{.name = "257_colours_go_to_rgb",
                                                      .make = [] { return bandedSurface(257); },
                                                      .bitDepth = 8,
                                                      .colorType = 2,
                                                      .paletteColors = 0}),
                         [](const ::testing::TestParamInfo<PngPicture>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(image_file_writes, the_same_picture_gives_the_same_bytes) {
    const Surface surface = patternSurface();
    for (const ImageFormat format : {ImageFormat::Bmp, ImageFormat::Png}) {
        ASSERT_EQ(writeImageFile(surface, path("a"), format), "");
        ASSERT_EQ(writeImageFile(surface, path("b"), format), "");
        EXPECT_EQ(readAll(path("a")), readAll(path("b")));
    }
}

TEST_F(image_file_writes, replaces_a_file_already_at_the_path) {
    writeAll(path("map.bmp"), QByteArray(500000, 'x'));
    ASSERT_EQ(writeImageFile(patternSurface(), path("map.bmp"), ImageFormat::Bmp), "");
    EXPECT_EQ(readAll(path("map.bmp")).size(), 307254);
    EXPECT_EQ(entries(), QStringList{"map.bmp"});
}

TEST_F(image_file_writes, a_path_in_a_missing_folder_fails_with_the_path_and_the_reason) {
    const QString target = path("missing/map.bmp");
    const QString error = writeImageFile(patternSurface(), target, ImageFormat::Bmp);
    EXPECT_TRUE(error.contains(target)) << error.toStdString();
    EXPECT_TRUE(error.contains("No such file or directory")) << error.toStdString();
    EXPECT_TRUE(entries().isEmpty());

    const QString heightError =
        writeFileSafely(target, encodeHeightMap(testing::patternHeights(), HeightFormat::Pfm));
    EXPECT_TRUE(heightError.contains(target)) << heightError.toStdString();
}

TEST_F(image_file_writes, a_write_that_fails_part_way_keeps_the_file_already_there) {
    const QByteArray old = "the previous picture";
    const Surface surface = patternSurface();
    const Grid<float> heights = testing::patternHeights();
    struct Write {
        const char* name;
        std::function<QString(const QString&)> write;
    };
    const std::vector<Write> writes = {
        {"map.bmp", [&](const QString& p) { return writeImageFile(surface, p, ImageFormat::Bmp); }},
        {"map.png", [&](const QString& p) { return writeImageFile(surface, p, ImageFormat::Png); }},
        {"h.pfm",
         [&](const QString& p) {
             return writeFileSafely(p, encodeHeightMap(heights, HeightFormat::Pfm));
         }},
        {"h.png",
         [&](const QString& p) {
             return writeFileSafely(p, encodeHeightMap(heights, HeightFormat::Png16));
         }},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        const QString target = path(write.name);
        writeAll(target, old);
        QString error;
        {
            const FileSizeLimit limit(100);
            error = write.write(target);
        }
        EXPECT_TRUE(error.contains(target)) << error.toStdString();
        EXPECT_TRUE(error.contains("too large", Qt::CaseInsensitive)) << error.toStdString();
        EXPECT_EQ(readAll(target), old);
        QFile::remove(target);
        EXPECT_TRUE(entries().isEmpty()) << entries().join(", ").toStdString();
    }
}

}  // namespace
}  // namespace orvalis

#include "output/height_export.h"

#include <gtest/gtest.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "island/make_map.h"
#include "output/enlarged_picture.h"
#include "output/image_file.h"
#include "output/terrain_materials.h"
#include "support/pattern_surface.h"

namespace orvalis {
namespace {

using testing::patternSurface;

// A real island, with its coast, rivers and peaks.
const IslandMap& island() {
    static const IslandMap map = [] {
        IslandMap made;
        RandomSource random(7);
        NoProgress progress;
        Surface color;
        Surface mono;
        MakeMap(made, random, progress, color, mono);
        return made;
    }();
    return map;
}

// The 2-D Catmull-Rom surface at grid position (px, py), summed over all sixteen taps
// at once rather than one axis after the other.
double catmullRomAt(const Grid<float>& heights, double px, double py) {
    const auto weights = [](double t) {
        return std::array<double, 4>{(-t * t * t + 2 * t * t - t) / 2,
                                     (3 * t * t * t - 5 * t * t + 2) / 2,
                                     (-3 * t * t * t + 4 * t * t + t) / 2, (t * t * t - t * t) / 2};
    };
    const int cx = static_cast<int>(std::floor(px));
    const int cy = static_cast<int>(std::floor(py));
    const auto wx = weights(px - cx);
    const auto wy = weights(py - cy);
    double sum = 0;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const int x = std::clamp(cx - 1 + i, 0, MapSize - 1);
            const int y = std::clamp(cy - 1 + j, 0, MapSize - 1);
            sum +=
                wx[static_cast<std::size_t>(i)] * wy[static_cast<std::size_t>(j)] * heights(x, y);
        }
    }
    return sum;
}

// Grid position of sample i at an export size.
double positionOf(int i, int size) {
    return static_cast<double>(i) * (MapSize - 1) / (size - 1);
}

bool onCell(int i, int size) {
    return (static_cast<long long>(i) * (MapSize - 1)) % (size - 1) == 0;
}

TEST(height_export, the_grid_size_is_the_grid_bit_for_bit) {
    const HeightSamples samples = resampleHeights(island().HeightMap, MapSize);
    ASSERT_EQ(samples.size, MapSize);
    ASSERT_EQ(samples.samples.size(), Grid<float>::CellCount);
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(samples.at(x, y)),
                      std::bit_cast<std::uint32_t>(island().HeightMap(x, y)))
                << x << ", " << y;
        }
    }
}

class height_export_size : public ::testing::TestWithParam<int> {};

// Corners on the corner cells, every sample on a cell exactly that cell, and the rest
// on the cubic surface through the cells.
TEST_P(height_export_size, heights_lie_on_the_cubic_through_the_cells) {
    const int size = GetParam();
    const Grid<float>& heights = island().HeightMap;
    const HeightSamples samples = resampleHeights(heights, size);
    ASSERT_EQ(samples.size, size);
    ASSERT_EQ(samples.samples.size(), static_cast<std::size_t>(size) * size);
    const int last = size - 1;
    EXPECT_EQ(samples.at(0, 0), heights(0, 0));
    EXPECT_EQ(samples.at(last, 0), heights(319, 0));
    EXPECT_EQ(samples.at(0, last), heights(0, 319));
    EXPECT_EQ(samples.at(last, last), heights(319, 319));
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const float sample = samples.at(i, j);
            if (onCell(i, size) && onCell(j, size)) {
                ASSERT_EQ(sample, heights(i * (MapSize - 1) / last, j * (MapSize - 1) / last))
                    << i << ", " << j;
            } else {
                const double expected =
                    catmullRomAt(heights, positionOf(i, size), positionOf(j, size));
                // The sums differ in order only, so by a rounding or two of the float.
                ASSERT_NEAR(sample, expected, 4 * std::abs(expected) * 0x1p-24 + 1e-12)
                    << i << ", " << j;
            }
        }
    }
}

// The land mask is the exported heights above 0, so it shares their shore; a river
// mask sample is the cell nearest its place, and a place halfway takes the later cell.
TEST_P(height_export_size, land_follows_the_heights_and_rivers_the_nearest_cell) {
    const int size = GetParam();
    const HeightSamples heights = resampleHeights(island().HeightMap, size);
    const MaskSamples land = landMask(heights);
    const MaskSamples rivers = riverMask(island().RiverMap, size);
    ASSERT_EQ(land.size, size);
    ASSERT_EQ(rivers.size, size);
    for (int j = 0; j < size; ++j) {
        const int y = static_cast<int>(std::lround(positionOf(j, size)));
        for (int i = 0; i < size; ++i) {
            const int x = static_cast<int>(std::lround(positionOf(i, size)));
            ASSERT_EQ(land.at(i, j), heights.at(i, j) > 0 ? 255 : 0) << i << ", " << j;
            ASSERT_EQ(rivers.at(i, j), island().RiverMap(x, y) ? 255 : 0) << i << ", " << j;
        }
    }
}

// 639 puts every other sample on a cell and the rest halfway between two.
INSTANTIATE_TEST_SUITE_P(sizes, height_export_size,
                         ::testing::Values(2, 3, 5, 257, 320, 321, 513, 639, 1009));

QString writeTemporary(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath("file");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

TEST(height_export, r16_is_the_png16_values_little_endian_from_the_top_row) {
    const HeightSamples samples = resampleHeights(island().HeightMap, 33);
    const QByteArray bytes = encodeHeightSamples(samples, HeightFormat::R16);
    ASSERT_EQ(bytes.size(), 33 * 33 * 2);
    for (int j = 0; j < 33; ++j) {
        for (int i = 0; i < 33; ++i) {
            const auto* at =
                reinterpret_cast<const unsigned char*>(bytes.constData()) + (j * 33 + i) * 2;
            ASSERT_EQ(at[0] | at[1] << 8, heightToPng16(samples.at(i, j))) << i << ", " << j;
        }
    }
}

TEST(height_export, exr_encoding_ends_where_a_stop_is_asked) {
    const HeightSamples samples = resampleHeights(island().HeightMap, 600);
    int asked = 0;
    const QByteArray bytes = encodeHeightSamples(samples, HeightFormat::Exr, HeightPngLevel,
                                                 [&] { return ++asked == 2; });
    EXPECT_EQ(bytes, QByteArray());
    EXPECT_EQ(asked, 2);
}

TEST(height_export, exr_reads_back_through_openexr_bit_for_bit) {
    // 600 lines are written in several calls, the last block of lines part full.
    for (const int size : {MapSize, 2, 77, 600}) {
        SCOPED_TRACE(size);
        const HeightSamples samples = resampleHeights(island().HeightMap, size);
        QTemporaryDir dir;
        const QString path = writeTemporary(dir, encodeHeightSamples(samples, HeightFormat::Exr));
        ASSERT_FALSE(path.isEmpty());

        Imf::InputFile file(QFile::encodeName(path).constData());
        const Imf::Header& header = file.header();
        EXPECT_EQ(header.compression(), Imf::ZIP_COMPRESSION);
        EXPECT_EQ(header.lineOrder(), Imf::INCREASING_Y);
        const Imath::Box2i window = header.dataWindow();
        ASSERT_EQ(window.min, Imath::V2i(0, 0));
        ASSERT_EQ(window.max, Imath::V2i(size - 1, size - 1));
        std::vector<std::string> channels;
        for (auto c = header.channels().begin(); c != header.channels().end(); ++c) {
            channels.emplace_back(c.name());
            EXPECT_EQ(c.channel().type, Imf::FLOAT);
        }
        EXPECT_EQ(channels, std::vector<std::string>{"Y"});

        std::vector<float> read(static_cast<std::size_t>(size) * size, -999.0f);
        Imf::FrameBuffer frame;
        frame.insert("Y",
                     Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(read.data()), sizeof(float),
                                sizeof(float) * static_cast<std::size_t>(size)));
        file.setFrameBuffer(frame);
        file.readPixels(0, size - 1);
        for (std::size_t n = 0; n < read.size(); ++n) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(read[n]),
                      std::bit_cast<std::uint32_t>(samples.samples[n]))
                << n;
        }
    }
}

// At the grid's size the tool's heightmaps come from encodeHeightMap; at any other
// they come from the samples, and both must write the same file for the same heights.
TEST(height_export, the_grid_and_its_samples_encode_alike) {
    const HeightSamples samples = resampleHeights(island().HeightMap, MapSize);
    for (const HeightFormat format : {HeightFormat::Pfm, HeightFormat::R16, HeightFormat::Exr}) {
        EXPECT_EQ(encodeHeightMap(island().HeightMap, format), encodeHeightSamples(samples, format))
            << static_cast<int>(format);
    }
    QImage fromGrid = QImage::fromData(encodeHeightMap(island().HeightMap, HeightFormat::Png16));
    QImage fromSamples = QImage::fromData(encodeHeightSamples(samples, HeightFormat::Png16));
    ASSERT_EQ(fromGrid.format(), QImage::Format_Grayscale16);
    EXPECT_EQ(fromGrid, fromSamples);
}

TEST(height_export, pfm_and_png16_take_the_export_size) {
    const HeightSamples samples = resampleHeights(island().HeightMap, 65);
    const QByteArray pfm = encodeHeightSamples(samples, HeightFormat::Pfm);
    const QByteArray header = "Pf\n65 65\n-1.0\n";
    ASSERT_TRUE(pfm.startsWith(header));
    ASSERT_EQ(pfm.size(), header.size() + 65 * 65 * 4);
    // Bottom row first, as the format stores it.
    for (int j = 0; j < 65; ++j) {
        for (int i = 0; i < 65; ++i) {
            const auto bits = qFromLittleEndian<quint32>(pfm.constData() + header.size() +
                                                         ((64 - j) * 65 + i) * 4);
            ASSERT_EQ(bits, std::bit_cast<quint32>(samples.at(i, j))) << i << ", " << j;
        }
    }

    QByteArray png = encodeHeightSamples(samples, HeightFormat::Png16);
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "png");
    const QImage image = reader.read();
    ASSERT_EQ(image.format(), QImage::Format_Grayscale16);
    ASSERT_EQ(image.size(), QSize(65, 65));
    for (int j = 0; j < 65; ++j) {
        const auto* line = reinterpret_cast<const quint16*>(image.constScanLine(j));
        for (int i = 0; i < 65; ++i) {
            ASSERT_EQ(line[i], heightToPng16(samples.at(i, j))) << i << ", " << j;
        }
    }
}

TEST(height_export, a_mask_is_an_8_bit_grey_png_of_255_and_0) {
    const MaskSamples mask = landMask(resampleHeights(island().HeightMap, 129));
    QByteArray png = encodeMask(mask);
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "png");
    const QImage image = reader.read();
    ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(image.size(), QSize(129, 129));
    for (int j = 0; j < 129; ++j) {
        ASSERT_EQ(std::memcmp(image.constScanLine(j), &mask.at(0, j), 129), 0) << j;
    }
}

struct Enlargement {
    ImageFormat format;
    int scale;
};

class enlarged_picture : public ::testing::TestWithParam<Enlargement> {};

TEST_P(enlarged_picture, every_pixel_becomes_a_whole_block_of_its_colour) {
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

INSTANTIATE_TEST_SUITE_P(
    scales, enlarged_picture,
    ::testing::Values(Enlargement{ImageFormat::Bmp, 1}, Enlargement{ImageFormat::Png, 1},
                      Enlargement{ImageFormat::Bmp, 3}, Enlargement{ImageFormat::Png, 7},
                      Enlargement{ImageFormat::Bmp, 16}),
    [](const ::testing::TestParamInfo<Enlargement>& row) {
        return std::string(row.param.format == ImageFormat::Bmp ? "bmp" : "png") + "_" +
               std::to_string(row.param.scale);
    });

}  // namespace
}  // namespace orvalis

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
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "make_map/make_map.h"
#include "output/image_file.h"
#include "output/output_folder.h"
#include "output/terrain_materials.h"
#include "support/files.h"
#include "support/pattern_surface.h"

namespace orvalis {
namespace {

using testing::patternSurface;
using testing::readAll;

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
INSTANTIATE_TEST_SUITE_P(height_export, height_export_size,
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

// Heightmaps written as the programs write files, read back field by field.
class HeightFiles : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};
// Suites take the component's name first, so that ctest -R ^<component> finds them.
using height_export_files = HeightFiles;

TEST_F(height_export_files, pfm_holds_the_exact_heights_from_the_bottom_row_up) {
    const Grid<float> heights = testing::patternHeights();
    ASSERT_EQ(writeFileSafely(path("h.pfm"), encodeHeightMap(heights, HeightFormat::Pfm)), "");
    const QByteArray bytes = readAll(path("h.pfm"));

    // Three whitespace-separated header lines, then the raw floats.
    const QByteArray header = "Pf\n320 320\n-1.0\n";
    ASSERT_TRUE(bytes.startsWith(header));
    ASSERT_EQ(bytes.size(), header.size() + 320 * 320 * 4);
    for (int row = 0; row < MapSize; ++row) {
        const int y = MapSize - 1 - row;
        for (int x = 0; x < MapSize; ++x) {
            const auto bits = qFromLittleEndian<std::uint32_t>(bytes.constData() + header.size() +
                                                               (row * 320 + x) * 4);
            ASSERT_EQ(std::bit_cast<float>(bits), heights(x, y)) << x << ", " << y;
        }
    }
}

struct Png16Case {
    const char* name;
    float height;
    std::uint16_t expected;
};

void PrintTo(const Png16Case& value, std::ostream* out) {
    *out << value.name;
}

class Png16Scale : public ::testing::TestWithParam<Png16Case> {};

TEST_P(Png16Scale, maps_a_height_to_its_grey_value) {
    EXPECT_EQ(heightToPng16(GetParam().height), GetParam().expected);
}

constexpr float Step = 1.0f / 2048;

INSTANTIATE_TEST_SUITE_P(
    height_export, Png16Scale,
    ::testing::Values(
        Png16Case{.name = "sea_level", .height = 0, .expected = 32768},
        Png16Case{.name = "lowest", .height = -16, .expected = 0},
        Png16Case{.name = "below_lowest_clamps", .height = -40, .expected = 0},
        Png16Case{.name = "one_step_up", .height = -16 + Step, .expected = 1},
        Png16Case{.name = "a_half_step_rounds_up", .height = -16 + 1.5f * Step, .expected = 2},
        Png16Case{
            .name = "below_a_half_step_rounds_down", .height = 0.25f * Step, .expected = 32768},
        Png16Case{.name = "highest", .height = 16 - Step, .expected = 65535},
        Png16Case{.name = "above_highest_clamps", .height = 16, .expected = 65535},
        Png16Case{.name = "huge", .height = std::numeric_limits<float>::max(), .expected = 65535},
        Png16Case{.name = "one", .height = 1, .expected = 34816}),
    [](const ::testing::TestParamInfo<Png16Case>& param) { return std::string(param.param.name); });

// A PNG taken apart by hand: the chunks, the zlib stream and the row filters, so the
// 16-bit values are checked without Qt's reader.
struct Png {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colorType = -1;
    QByteArray rows;  // unfiltered, row by row from the top
};

Png decodePng(const QByteArray& bytes) {
    Png png;
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return png;
    }
    QByteArray compressed;
    for (qsizetype at = 8; at + 12 <= bytes.size();) {
        const auto length = qFromBigEndian<std::uint32_t>(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        const QByteArray data = bytes.mid(at + 8, length);
        if (type == "IHDR") {
            png.width = qFromBigEndian<std::uint32_t>(data.constData());
            png.height = qFromBigEndian<std::uint32_t>(data.constData() + 4);
            png.bitDepth = static_cast<std::uint8_t>(data[8]);
            png.colorType = static_cast<std::uint8_t>(data[9]);
        } else if (type == "IDAT") {
            compressed += data;
        }
        at += 12 + length;
    }
    const int bytesPerPixel = png.colorType == 0 ? png.bitDepth / 8 : 0;
    if (bytesPerPixel == 0) {
        return png;
    }
    const qsizetype stride = png.width * bytesPerPixel;
    // qUncompress wants the inflated size in front, big-endian.
    QByteArray sized(4, '\0');
    qToBigEndian(static_cast<std::uint32_t>((stride + 1) * png.height), sized.data());
    const QByteArray raw = qUncompress(sized + compressed);
    if (raw.size() != (stride + 1) * static_cast<qsizetype>(png.height)) {
        return png;
    }
    QByteArray previous(stride, '\0');
    for (std::uint32_t y = 0; y < png.height; ++y) {
        const int filter = static_cast<std::uint8_t>(raw[y * (stride + 1)]);
        QByteArray line = raw.mid(y * (stride + 1) + 1, stride);
        for (qsizetype i = 0; i < stride; ++i) {
            const int a =
                i >= bytesPerPixel ? static_cast<std::uint8_t>(line[i - bytesPerPixel]) : 0;
            const int b = static_cast<std::uint8_t>(previous[i]);
            const int c =
                i >= bytesPerPixel ? static_cast<std::uint8_t>(previous[i - bytesPerPixel]) : 0;
            int predictor = 0;
            if (filter == 1) {
                predictor = a;
            } else if (filter == 2) {
                predictor = b;
            } else if (filter == 3) {
                predictor = (a + b) / 2;
            } else if (filter == 4) {
                const int p = a + b - c;
                const int pa = std::abs(p - a);
                const int pb = std::abs(p - b);
                const int pc = std::abs(p - c);
                predictor = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
            }
            line[i] = static_cast<char>(static_cast<std::uint8_t>(line[i]) + predictor);
        }
        png.rows += line;
        previous = line;
    }
    return png;
}

TEST_F(height_export_files, png16_is_16_bit_grey_with_each_cell_on_the_scale) {
    Grid<float> heights;
    for (int x = 0; x < MapSize; ++x) {
        for (int y = 0; y < MapSize; ++y) {
            heights(x, y) = static_cast<float>(x - 160) / 10 + static_cast<float>(y) * Step;
        }
    }
    heights(0, 0) = -100;
    heights(319, 5) = 100;
    ASSERT_EQ(writeFileSafely(path("h.png"), encodeHeightMap(heights, HeightFormat::Png16)), "");

    const Png png = decodePng(readAll(path("h.png")));
    ASSERT_EQ(png.width, 320u);
    ASSERT_EQ(png.height, 320u);
    ASSERT_EQ(png.bitDepth, 16);
    ASSERT_EQ(png.colorType, 0);  // grey, no alpha
    ASSERT_EQ(png.rows.size(), 320 * 320 * 2);
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            const auto value =
                qFromBigEndian<std::uint16_t>(png.rows.constData() + (y * 320 + x) * 2);
            ASSERT_EQ(value, heightToPng16(heights(x, y))) << x << ", " << y;
        }
    }
    EXPECT_EQ(heightToPng16(heights(0, 0)), 0);
    EXPECT_EQ(heightToPng16(heights(319, 5)), 65535);
}

}  // namespace
}  // namespace orvalis

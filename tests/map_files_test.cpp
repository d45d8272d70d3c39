// Runs the real orvalis-cli for the files an engine takes: heightmaps in every format and
// size, masks and the JSON sidecar, each read back by a reader of its own.
#include <gtest/gtest.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "make_map/make_map.h"
#include "output/height_export.h"
#include "output/image_file.h"
#include "output/map_files.h"
#include "output/terrain_materials.h"
#include "support/files.h"
#include "support/tool_process.h"

namespace orvalis {
namespace {

using testing::readAll;

constexpr std::uint32_t Seed = 2024;

// Map k of the seed, made as the tool and the window make it.
IslandMap mapOf(std::uint32_t seed, int k) {
    IslandMap map;
    RandomSource random(seed);
    NoProgress progress;
    Surface color;
    Surface mono;
    for (int run = 0; run < k; ++run) {
        MakeMap(map, random, progress, color, mono);
    }
    return map;
}

const IslandMap& firstMap() {
    static const IslandMap map = mapOf(Seed, 1);
    return map;
}

// Runs the tool for map files in folder: empty where it succeeds, else why not.
QString runCli(const QStringList& arguments, const QString& folder) {
    const testing::Result result = testing::runTool(
        QStringList{"--seed", QString::number(Seed), "--quiet", "--out", folder} + arguments, {});
    if (result.status < 0) {
        return QStringLiteral("did not finish");
    }
    return result.status == 0 ? QString() : QString::fromLocal8Bit(result.err);
}

// A heightmap as read back: its side, and each sample as a float (PFM, EXR) or as a
// 16-bit value (png16, R16), row by row from the top.
struct ReadBack {
    int size = 0;
    std::vector<float> heights;
    std::vector<std::uint16_t> values;
};

// By hand: "Pf", the side twice, a negative scale for little-endian, then the rows
// from the bottom.
ReadBack readPfm(const QString& path) {
    const QByteArray bytes = readAll(path);
    const QList<QByteArray> header = bytes.left(64).split('\n');
    ReadBack read;
    if (header.size() < 4 || header[0] != "Pf" || header[2] != "-1.0") {
        return read;
    }
    const QList<QByteArray> sides = header[1].split(' ');
    const int size = sides.value(0).toInt();
    if (sides.size() != 2 || sides[1].toInt() != size) {
        return read;
    }
    const qsizetype start = header[0].size() + header[1].size() + header[2].size() + 3;
    if (bytes.size() != start + qsizetype{size} * size * 4) {
        return read;
    }
    read.size = size;
    read.heights.resize(static_cast<std::size_t>(size) * size);
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const auto bits = qFromLittleEndian<quint32>(bytes.constData() + start +
                                                         ((size - 1 - j) * size + i) * 4);
            read.heights[static_cast<std::size_t>(j) * size + i] = std::bit_cast<float>(bits);
        }
    }
    return read;
}

// By hand: no header, so the side is the root of the number of samples.
ReadBack readR16(const QString& path) {
    const QByteArray bytes = readAll(path);
    const int size = static_cast<int>(std::lround(std::sqrt(bytes.size() / 2.0)));
    ReadBack read;
    if (bytes.size() != qsizetype{size} * size * 2) {
        return read;
    }
    read.size = size;
    for (qsizetype n = 0; n < bytes.size(); n += 2) {
        read.values.push_back(qFromLittleEndian<quint16>(bytes.constData() + n));
    }
    return read;
}

ReadBack readPng16(const QString& path) {
    QImageReader reader(path, "png");
    const QImage image = reader.read();
    ReadBack read;
    if (image.format() != QImage::Format_Grayscale16 || image.width() != image.height()) {
        return read;
    }
    read.size = image.width();
    for (int j = 0; j < read.size; ++j) {
        const auto* line = reinterpret_cast<const quint16*>(image.constScanLine(j));
        read.values.insert(read.values.end(), line, line + read.size);
    }
    return read;
}

ReadBack readExr(const QString& path) {
    Imf::InputFile file(QFile::encodeName(path).constData());
    const Imath::Box2i window = file.header().dataWindow();
    const Imf::Channel* channel = file.header().channels().findChannel("Y");
    ReadBack read;
    if (channel == nullptr || channel->type != Imf::FLOAT || window.min != Imath::V2i(0, 0) ||
        window.max.x != window.max.y) {
        return read;
    }
    read.size = window.max.x + 1;
    read.heights.resize(static_cast<std::size_t>(read.size) * read.size);
    Imf::FrameBuffer frame;
    frame.insert("Y",
                 Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(read.heights.data()), sizeof(float),
                            sizeof(float) * static_cast<std::size_t>(read.size)));
    file.setFrameBuffer(frame);
    file.readPixels(0, read.size - 1);
    return read;
}

struct HeightCase {
    const char* format;
    const char* extension;
    ReadBack (*read)(const QString&);
    int size;
};

class map_files_heights : public ::testing::TestWithParam<HeightCase> {};

// At the grid's size every sample is its cell; at any other size the corners are the
// grid's corner cells, and every sample is the resampled height the library gives.
TEST_P(map_files_heights, read_back_they_are_the_grid) {
    const HeightCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_EQ(runCli({"--heights", c.format, "--size", QString::number(c.size)}, dir.path()),
              QString());
    const ReadBack read =
        c.read(dir.filePath(QStringLiteral("island-%1-0001-height.%2").arg(Seed).arg(c.extension)));
    ASSERT_EQ(read.size, c.size);

    const Grid<float>& grid = firstMap().HeightMap;
    const auto sampleIs = [&](int i, int j, float height) {
        const std::size_t n = static_cast<std::size_t>(j) * c.size + i;
        return read.values.empty() ? std::bit_cast<std::uint32_t>(read.heights[n]) ==
                                         std::bit_cast<std::uint32_t>(height)
                                   : read.values[n] == heightToPng16(height);
    };
    const int last = c.size - 1;
    EXPECT_TRUE(sampleIs(0, 0, grid(0, 0)));
    EXPECT_TRUE(sampleIs(last, 0, grid(319, 0)));
    EXPECT_TRUE(sampleIs(0, last, grid(0, 319)));
    EXPECT_TRUE(sampleIs(last, last, grid(319, 319)));
    const HeightSamples wanted = resampleHeights(grid, c.size);
    for (int j = 0; j < c.size; ++j) {
        for (int i = 0; i < c.size; ++i) {
            ASSERT_TRUE(sampleIs(i, j, c.size == MapSize ? grid(i, j) : wanted.at(i, j)))
                << i << ", " << j;
        }
    }
}

// Each height format's cases; a new format adds its reader and its rows here.
const HeightCase HeightCases[] = {
    HeightCase{.format = "pfm", .extension = "pfm", .read = readPfm, .size = 320},
    HeightCase{.format = "png16", .extension = "png", .read = readPng16, .size = 320},
    HeightCase{.format = "r16", .extension = "r16", .read = readR16, .size = 320},
    HeightCase{.format = "exr", .extension = "exr", .read = readExr, .size = 320},
    HeightCase{.format = "r16", .extension = "r16", .read = readR16, .size = 513},
    HeightCase{.format = "exr", .extension = "exr", .read = readExr, .size = 513},
    HeightCase{.format = "png16", .extension = "png", .read = readPng16, .size = 2},
    HeightCase{.format = "pfm", .extension = "pfm", .read = readPfm, .size = 2},
};

INSTANTIATE_TEST_SUITE_P(map_files, map_files_heights, ::testing::ValuesIn(HeightCases),
                         [](const ::testing::TestParamInfo<HeightCase>& row) {
                             return std::string(row.param.format) + "_" +
                                    std::to_string(row.param.size);
                         });

// Every row of the table of height formats is written under its suffix and named in
// the sidecar, and has its cases above, read back by a reader of its own.
TEST(map_files, every_height_format_is_written_by_its_row_and_read_back) {
    for (const HeightFormatRow& row : HeightFormats) {
        SCOPED_TRACE(row.name);
        const auto cases =
            std::count_if(std::begin(HeightCases), std::end(HeightCases), [&](const HeightCase& c) {
                return std::string_view(c.format) == row.name &&
                       std::string_view(c.extension) == row.suffix;
            });
        // A format written through GDAL is read back through GDAL, in tests/gis_test.py.
        if (!row.needsGdal) {
            EXPECT_GE(cases, 1);
        }
        QTemporaryDir dir;
        ASSERT_EQ(runCli({"--heights", row.name, "--json"}, dir.path()), QString());
        const QString name = QStringLiteral("island-%1-0001-height.%2").arg(Seed).arg(row.suffix);
        EXPECT_EQ(readAll(dir.filePath(name)), encodeHeightMap(firstMap().HeightMap, row.format));
        const QJsonObject sidecar =
            QJsonDocument::fromJson(
                readAll(dir.filePath(QStringLiteral("island-%1-0001.json").arg(Seed))))
                .object();
        EXPECT_EQ(sidecar["heightFormat"].toString(), QLatin1String(row.name));
        EXPECT_EQ(sidecar["files"].toObject()["height"].toString(), name);
        EXPECT_EQ(sidecar.contains("exportValue16Min"), row.sixteenBit);
    }
}

TEST(map_files, png16_and_r16_hold_the_same_values) {
    for (const int size : {320, 1009}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        const QStringList sizeArguments{"--size", QString::number(size)};
        ASSERT_EQ(runCli(QStringList{"--heights", "png16"} + sizeArguments, dir.filePath("png")),
                  QString());
        ASSERT_EQ(runCli(QStringList{"--heights", "r16"} + sizeArguments, dir.filePath("r16")),
                  QString());
        const QString name = QStringLiteral("island-%1-0001-height").arg(Seed);
        const ReadBack png = readPng16(dir.filePath("png/" + name + ".png"));
        const ReadBack raw = readR16(dir.filePath("r16/" + name + ".r16"));
        ASSERT_EQ(png.size, size);
        EXPECT_EQ(png.values, raw.values);
    }
}

// A mask as read back: 255 or 0, row by row from the top; empty unless 8-bit grey.
std::vector<std::uint8_t> readMask(const QString& path, int size) {
    QImageReader reader(path, "png");
    const QImage image = reader.read();
    if (image.format() != QImage::Format_Grayscale8 || image.size() != QSize(size, size)) {
        return {};
    }
    std::vector<std::uint8_t> mask;
    for (int j = 0; j < size; ++j) {
        mask.insert(mask.end(), image.constScanLine(j), image.constScanLine(j) + size);
    }
    return mask;
}

TEST(map_files, masks_agree_with_the_grids_cell_for_cell) {
    QTemporaryDir dir;
    ASSERT_EQ(runCli({"--masks"}, dir.path()), QString());
    const QString name = QStringLiteral("island-%1-0001-").arg(Seed);
    const std::vector<std::uint8_t> land = readMask(dir.filePath(name + "land.png"), MapSize);
    const std::vector<std::uint8_t> rivers = readMask(dir.filePath(name + "rivers.png"), MapSize);
    ASSERT_EQ(land.size(), Grid<float>::CellCount);
    ASSERT_EQ(rivers.size(), Grid<float>::CellCount);
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            const std::size_t n = static_cast<std::size_t>(y) * MapSize + x;
            ASSERT_EQ(land[n], firstMap().HeightMap(x, y) > 0 ? 255 : 0) << x << ", " << y;
            ASSERT_EQ(rivers[n], firstMap().RiverMap(x, y) ? 255 : 0) << x << ", " << y;
        }
    }
    // Both kinds of cell are there, so neither mask passes by being blank.
    EXPECT_NE(std::count(land.begin(), land.end(), 255), 0);
    EXPECT_NE(std::count(rivers.begin(), rivers.end(), 255), 0);
    EXPECT_NE(std::count(rivers.begin(), rivers.end(), 0), 0);
}

TEST(map_files, the_sidecar_describes_the_map_and_names_its_files) {
    QTemporaryDir dir;
    ASSERT_EQ(runCli({"--heights", "r16", "--masks", "--json", "--size", "513", "--format", "png",
                      "--scale", "2"},
                     dir.path()),
              QString());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        readAll(dir.filePath(QStringLiteral("island-%1-0001.json").arg(Seed))), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject sidecar = document.object();
    const IslandMap& map = firstMap();

    EXPECT_EQ(sidecar["formatVersion"].toInt(), 2);
    EXPECT_EQ(sidecar["programVersion"].toString(), QStringLiteral(ORVALIS_VERSION));
    EXPECT_EQ(sidecar["seed"].toInteger(), Seed);
    EXPECT_EQ(sidecar["map"].toInt(), 1);
    EXPECT_EQ(sidecar["gridSize"].toInt(), 320);
    EXPECT_EQ(sidecar["exportSize"].toInt(), 513);
    EXPECT_EQ(sidecar["pictureScale"].toInt(), 2);
    EXPECT_EQ(sidecar["heightFormat"].toString(), "r16");
    EXPECT_EQ(sidecar["orientation"].toObject(),
              (QJsonObject{{"row0", "north"}, {"column0", "west"}}));
    EXPECT_EQ(sidecar["seaLevel"].toObject(), (QJsonObject{{"height", 0}, {"value16", 32768}}));
    const QJsonObject mapping = sidecar["heightMapping"].toObject();
    EXPECT_EQ(mapping["offset"].toDouble(), 16);
    EXPECT_EQ(mapping["scale"].toDouble(), 2048);

    const auto [low, high] =
        std::minmax_element(map.HeightMap.cells().begin(), map.HeightMap.cells().end());
    EXPECT_EQ(sidecar["heightMin"].toDouble(), *low);
    EXPECT_EQ(sidecar["heightMax"].toDouble(), *high);
    const HeightSamples samples = resampleHeights(map.HeightMap, 513);
    const auto [exportLow, exportHigh] =
        std::minmax_element(samples.samples.begin(), samples.samples.end());
    // What the 16-bit file holds: its lowest and highest value, and their heights.
    EXPECT_EQ(sidecar["exportValue16Min"].toInt(), heightToPng16(*exportLow));
    EXPECT_EQ(sidecar["exportValue16Max"].toInt(), heightToPng16(*exportHigh));
    EXPECT_EQ(sidecar["exportHeightMin"].toDouble(), heightToPng16(*exportLow) / 2048.0 - 16);
    EXPECT_EQ(sidecar["exportHeightMax"].toDouble(), heightToPng16(*exportHigh) / 2048.0 - 16);
    EXPECT_EQ(sidecar["heightScale"].toDouble(), 1);
    EXPECT_EQ(sidecar["riverWidth"].toDouble(), 1);

    int land = 0;
    int rivers = 0;
    QJsonArray peaks;
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            land += map.HeightMap(x, y) > 0;
            rivers += map.RiverMap(x, y);
            if (map.PeakMap(x, y)) {
                peaks.append(QJsonObject{
                    {"x", x}, {"y", y}, {"height", static_cast<double>(map.HeightMap(x, y))}});
            }
        }
    }
    EXPECT_EQ(sidecar["landFraction"].toDouble(), land / 102400.0);
    EXPECT_EQ(sidecar["riverCells"].toInt(), rivers);
    ASSERT_FALSE(peaks.isEmpty());
    // Each height read back as a float is the grid's exactly, in the same order.
    EXPECT_EQ(sidecar["peaks"].toArray(), peaks);

    // The names are the files written, the sidecar aside.
    const QJsonObject files = sidecar["files"].toObject();
    const QString name = QStringLiteral("island-%1-0001-").arg(Seed);
    EXPECT_EQ(files, (QJsonObject{{"color", name + "color.png"},
                                  {"mono", name + "mono.png"},
                                  {"height", name + "height.r16"},
                                  {"land", name + "land.png"},
                                  {"rivers", name + "rivers.png"}}));
    QStringList written = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    written.removeOne(QStringLiteral("island-%1-0001.json").arg(Seed));
    QStringList named;
    for (const QJsonValue& value : files) {
        named.append(value.toString());
    }
    named.sort();
    EXPECT_EQ(written, named);
}

// --first K writes map K of the seed, every file byte for byte as the longer run does.
TEST(map_files, the_first_map_written_is_the_kth_map_of_the_seed) {
    QTemporaryDir dir;
    const QStringList outputs{"--heights", "exr", "--masks", "--json", "--size", "33"};
    ASSERT_EQ(runCli(outputs + QStringList{"--count", "7"}, dir.filePath("all")), QString());
    ASSERT_EQ(
        runCli(outputs + QStringList{"--first", "7", "--count", "1"}, dir.filePath("seventh")),
        QString());
    const QStringList seventh = QDir(dir.filePath("seventh")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(seventh.size(), 6);
    for (const QString& file : seventh) {
        EXPECT_TRUE(file.startsWith(QStringLiteral("island-%1-0007").arg(Seed)))
            << file.toStdString();
        EXPECT_EQ(readAll(dir.filePath("seventh/" + file)), readAll(dir.filePath("all/" + file)))
            << file.toStdString();
    }
    // And it is the seventh island, not the first.
    const ReadBack heights =
        readExr(dir.filePath(QStringLiteral("seventh/island-%1-0007-height.exr").arg(Seed)));
    ASSERT_EQ(heights.size, 33);
    EXPECT_EQ(heights.heights, resampleHeights(mapOf(Seed, 7).HeightMap, 33).samples);
}

// The library writes a map's files as the tool does, names and bytes, so the window and
// other front ends that call it write the tool's files.
TEST(map_files, the_library_encodes_the_files_the_tool_writes) {
    QTemporaryDir dir;
    ASSERT_EQ(runCli({"--format", "png", "--heights", "r16", "--size", "33", "--scale", "2",
                      "--masks", "--json", "--background", "102030"},
                     dir.path()),
              QString());
    const ExportOptions options{.format = PictureFormat::Png,
                                .heights = HeightFormat::R16,
                                .exportSize = 33,
                                .pictureScale = 2,
                                .masks = true,
                                .json = true,
                                .background = Color::fromRgb(0x10, 0x20, 0x30)};
    IslandMap map;
    RandomSource random(Seed);
    NoProgress progress;
    Surface color(options.background);
    Surface mono(options.background);
    MakeMap(map, random, progress, color, mono);

    const std::vector<OutputFile> files = encodeMapFiles(options, Seed, 1, map, color, mono);
    QStringList names;
    for (const OutputFile& file : files) {
        names.append(file.name);
        EXPECT_EQ(file.bytes, readAll(dir.filePath(file.name))) << file.name.toStdString();
    }
    names.sort();
    EXPECT_EQ(names, QDir(dir.path()).entryList(QDir::Files, QDir::Name));
}

// The land mask is the exported heights above 0, sample by sample, whatever the size:
// the shore of the mask is the shore of the heightmap.
TEST(map_files, the_land_mask_is_the_exported_heights_above_0) {
    for (const int size : {77, 320, 1025}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        ASSERT_EQ(
            runCli({"--heights", "exr", "--masks", "--size", QString::number(size)}, dir.path()),
            QString());
        const QString name = QStringLiteral("island-%1-0001-").arg(Seed);
        const ReadBack heights = readExr(dir.filePath(name + "height.exr"));
        const std::vector<std::uint8_t> land = readMask(dir.filePath(name + "land.png"), size);
        ASSERT_EQ(heights.size, size);
        ASSERT_EQ(land.size(), heights.heights.size());
        for (std::size_t n = 0; n < land.size(); ++n) {
            ASSERT_EQ(land[n], heights.heights[n] > 0 ? 255 : 0) << n;
        }
    }
}

// An image file's samples as bytes, row by row from the top, in the given format.
std::vector<std::uint8_t> imageBytes(const QString& path, QImage::Format format) {
    QImageReader reader(path, "png");
    const QImage image = reader.read().convertToFormat(format);
    std::vector<std::uint8_t> bytes;
    const auto rowBytes = static_cast<std::size_t>(image.width() * image.depth() / 8);
    for (int j = 0; j < image.height(); ++j) {
        bytes.insert(bytes.end(), image.constScanLine(j), image.constScanLine(j) + rowBytes);
    }
    return bytes;
}

template <typename Samples>
std::vector<std::uint8_t> bytesOf(const Samples& square) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(square.samples.data());
    return {first, first + square.samples.size() * sizeof(square.samples[0])};
}

struct TiledKind {
    const char* kind;
    const char* extension;
    // Bytes a sample, and how to read a file's samples.
    int sampleBytes;
    std::vector<std::uint8_t> (*read)(const QString&);
};

std::vector<std::uint8_t> readRaw(const QString& path) {
    const QByteArray bytes = readAll(path);
    return {bytes.begin(), bytes.end()};
}

// The terrain files whole are those the library works out, with the options as given;
// cut into tiles they are the same samples, each tile's edges those of its neighbours,
// and the sidecar places every tile.
TEST(map_files, tiles_stitch_back_into_the_terrain_files_written_whole) {
    // Above the grid's size, where the rivers are discs of the width given.
    constexpr int Size = 641;
    constexpr int Tiles = 4;
    constexpr int Side = (Size - 1) / Tiles + 1;
    QTemporaryDir dir;
    const QStringList terrain{"--heights",
                              "r16",
                              "--masks",
                              "--splat",
                              "--normals",
                              "--size",
                              QString::number(Size),
                              "--height-scale",
                              "3",
                              "--normal-convention",
                              "dx",
                              "--river-width",
                              "2",
                              "--json"};
    ASSERT_EQ(runCli(terrain, dir.filePath("whole")), QString());
    ASSERT_EQ(
        runCli(terrain + QStringList{"--tiles", QString::number(Tiles)}, dir.filePath("tiled")),
        QString());
    const QString name = QStringLiteral("island-%1-0001-").arg(Seed);
    const auto whole = [&](const QString& file) { return dir.filePath("whole/" + name + file); };

    // Whole, as the library gives them.
    const HeightSamples heights = resampleHeights(firstMap().HeightMap, Size);
    const MaskSamples rivers = riverCoverage(firstMap().RiverMap, Size, 2);
    const auto splat = splatMaps(heights, rivers);
    const auto rgba = [](const QString& path) { return imageBytes(path, QImage::Format_RGBA8888); };
    const auto rgb = [](const QString& path) { return imageBytes(path, QImage::Format_RGB888); };
    const auto grey = [](const QString& path) {
        return imageBytes(path, QImage::Format_Grayscale8);
    };
    EXPECT_EQ(rgba(whole("splat.png")), bytesOf(splat[0]));
    EXPECT_EQ(rgba(whole("splat2.png")), bytesOf(splat[1]));
    EXPECT_EQ(rgb(whole("normal.png")), bytesOf(normalMap(heights, 3, NormalConvention::DirectX)));
    EXPECT_EQ(grey(whole("rivers.png")), bytesOf(rivers));
    EXPECT_EQ(grey(whole("land.png")), bytesOf(landMask(heights)));

    const std::vector<TiledKind> kinds{
        {"height", "r16", 2, readRaw},
        {"land", "png", 1,
         +[](const QString& p) { return imageBytes(p, QImage::Format_Grayscale8); }},
        {"rivers", "png", 1,
         +[](const QString& p) { return imageBytes(p, QImage::Format_Grayscale8); }},
        {"splat", "png", 4,
         +[](const QString& p) { return imageBytes(p, QImage::Format_RGBA8888); }},
        {"splat2", "png", 4,
         +[](const QString& p) { return imageBytes(p, QImage::Format_RGBA8888); }},
        {"normal", "png", 3,
         +[](const QString& p) { return imageBytes(p, QImage::Format_RGB888); }},
    };
    QJsonParseError error{};
    const QJsonObject sidecar =
        QJsonDocument::fromJson(
            readAll(dir.filePath(QStringLiteral("tiled/island-%1-0001.json").arg(Seed))), &error)
            .object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonObject layout = sidecar["tiles"].toObject();
    EXPECT_EQ(layout["columns"].toInt(), Tiles);
    EXPECT_EQ(layout["rows"].toInt(), Tiles);
    EXPECT_EQ(layout["tileSize"].toInt(), Side);
    const QJsonArray list = layout["list"].toArray();
    ASSERT_EQ(list.size(), Tiles * Tiles);
    // Only the pictures are written whole.
    EXPECT_EQ(sidecar["files"].toObject(),
              (QJsonObject{{"color", name + "color.bmp"}, {"mono", name + "mono.bmp"}}));
    QStringList named{name + "color.bmp", name + "mono.bmp"};

    for (const TiledKind& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const std::vector<std::uint8_t> all =
            kind.read(whole(QStringLiteral("%1.%2").arg(kind.kind, kind.extension)));
        ASSERT_EQ(all.size(), static_cast<std::size_t>(Size * Size * kind.sampleBytes));
        std::vector<std::uint8_t> stitched(all.size());
        for (int y = 0; y < Tiles; ++y) {
            for (int x = 0; x < Tiles; ++x) {
                const QJsonObject place = list[y * Tiles + x].toObject();
                EXPECT_EQ(place["x"].toInt(), x);
                EXPECT_EQ(place["y"].toInt(), y);
                EXPECT_EQ(place["sampleX"].toInt(), x * (Side - 1));
                EXPECT_EQ(place["sampleY"].toInt(), y * (Side - 1));
                const QString file = QStringLiteral("%1%2_x%3_y%4.%5")
                                         .arg(name, kind.kind)
                                         .arg(x)
                                         .arg(y)
                                         .arg(kind.extension);
                EXPECT_EQ(place["files"].toObject()[kind.kind].toString(), file);
                named.append(file);
                const std::vector<std::uint8_t> tile = kind.read(dir.filePath("tiled/" + file));
                ASSERT_EQ(tile.size(), static_cast<std::size_t>(Side * Side * kind.sampleBytes))
                    << x << ", " << y;
                const std::size_t rowBytes = static_cast<std::size_t>(Side * kind.sampleBytes);
                for (int j = 0; j < Side; ++j) {
                    const std::size_t at =
                        (static_cast<std::size_t>(y * (Side - 1) + j) * Size + x * (Side - 1)) *
                        kind.sampleBytes;
                    const auto row = tile.begin() + static_cast<std::ptrdiff_t>(j * rowBytes);
                    // Edges shared: what an earlier tile wrote there, this one holds too.
                    if (x > 0) {
                        ASSERT_TRUE(std::equal(row, row + kind.sampleBytes,
                                               stitched.begin() + static_cast<std::ptrdiff_t>(at)))
                            << x << ", " << y << ", row " << j;
                    }
                    std::copy_n(row, rowBytes, stitched.begin() + static_cast<std::ptrdiff_t>(at));
                }
            }
        }
        EXPECT_EQ(stitched, all);
    }
    QStringList written = QDir(dir.filePath("tiled")).entryList(QDir::Files, QDir::Name);
    written.removeOne(QStringLiteral("island-%1-0001.json").arg(Seed));
    named.sort();
    EXPECT_EQ(written, named);
}

// A size that does not cut into the tiles is refused before anything is written, in one
// line that names the nearest sizes that do, and the usage errors' hint to --help.
TEST(map_files, a_size_that_does_not_cut_into_the_tiles_is_refused) {
    QTemporaryDir dir;
    const testing::Result result =
        testing::runTool(QStringList{"--seed", "1", "--heights", "r16", "--size", "4096", "--tiles",
                                     "4", "--out", dir.filePath("out")},
                         {});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "orvalis-cli: --size 4096 does not cut into 4 x 4 tiles that share their edges "
              "(size - 1 must be a multiple of 4); the nearest sizes that do are 4093 and "
              "4097\nTry 'orvalis-cli --help'.\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out")));
}

}  // namespace
}  // namespace orvalis

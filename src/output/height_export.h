#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "map/island_map.h"

namespace orvalis {

enum class HeightFormat {
    // Portable FloatMap: "Pf", "<size> <size>", "-1.0" (little-endian), then the exact
    // float32 heights row by row from the bottom row up to the top.
    Pfm,
    // 16-bit grey PNG, value = clamp(round((h + 16) * 2048), 0, 65535), halves rounded
    // up, so sea level (height 0) is 32768 on every map.
    Png16,
    // Raw little-endian unsigned 16-bit, row 0 first, the png16 values.
    R16,
    // OpenEXR, one float32 channel "Y" of the exact heights, ZIP-compressed, row 0
    // first.
    Exr,
    // GeoTIFF, one float32 band of the exact heights, tiled and deflated, row 0 (north)
    // first, with its CRS and geotransform: the map's place where the export has one
    // (encodeTerrainFiles), otherwise the plane's local CRS in cells.
    Tif,
};

// The zlib level of the png16 heightmaps: the heights hardly compress, so the fastest
// level comes close to the smallest file (BM_EncodePng in bench/cli_bench.cpp;
// docs/performance.md).
inline constexpr int HeightPngLevel = 1;

// The png16 value of one height.
std::uint16_t heightToPng16(float height);

// The sides an exported heightmap or mask may have. Engines ask for sizes such as
// 2^n + 1 (Unity: 33 to 4097) or 505, 1009, 2017 (Unreal).
inline constexpr int MinExportSize = 2;
inline constexpr int MaxExportSize = 8193;

// A square of samples at an export size, row by row from the top: sample (i, j) is
// at samples[j * size + i]. Row 0 is the grid's row 0 (north) and column 0 its
// column 0 (west), so a file written from it has the map's own orientation.
template <typename T>
struct ExportSquare {
    int size = 0;
    std::vector<T> samples;

    const T& at(int i, int j) const {
        return samples[static_cast<std::size_t>(j) * static_cast<std::size_t>(size) +
                       static_cast<std::size_t>(i)];
    }
};

using HeightSamples = ExportSquare<float>;
// 255 where the mask is set, 0 elsewhere.
using MaskSamples = ExportSquare<std::uint8_t>;

// The heights at size x size. Sample i of a row or column lies at grid position
// i * 319 / (size - 1), so the corner samples are the grid's corner cells, and at
// size 320 every sample is exactly its cell. Between cells the heights follow a
// Catmull-Rom cubic, which passes through every cell's height and keeps the slope
// continuous across cell borders, so an engine's lighting shows no cell grid.
HeightSamples resampleHeights(const Grid<float>& heights, int size);

// The river flags, each sample from the cell nearest its position.
MaskSamples riverMask(const Grid<bool>& rivers, int size);

// The heights as the bytes of a file in the given format, at the samples' size.
// stopRequested, where given, is asked as the slowest of them, EXR, goes; once it
// answers true the encoding ends and the result is empty.
QByteArray encodeHeightSamples(const HeightSamples& heights, HeightFormat format,
                               int pngLevel = HeightPngLevel,
                               const std::function<bool()>& stopRequested = {});

// The grid's heights as the bytes of a file in the given format, at the grid's own size,
// where every sample is exactly its cell.
QByteArray encodeHeightMap(const Grid<float>& heights, HeightFormat format,
                           int pngLevel = HeightPngLevel);

// The mask as an 8-bit grey PNG.
QByteArray encodeMask(const MaskSamples& mask);

}  // namespace orvalis

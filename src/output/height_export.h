#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "map/island_map.h"
#include "output/formats.h"
#include "platform/limits.h"

namespace orvalis {

// The zlib level of the png16 heightmaps: the heights hardly compress, so the fastest
// level comes close to the smallest file (BM_EncodePng in bench/cli_bench.cpp;
// docs/performance.md).
inline constexpr int HeightPngLevel = 1;

// The png16 value of one height.
std::uint16_t heightToPng16(float height);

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

// The heights as the bytes of a file in the given format, at the samples' size, by the
// format's encoder. stopRequested, where given, is asked as the slowest of them, EXR,
// goes; once it answers true the encoding ends and the result is empty.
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

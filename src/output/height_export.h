#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "map/island_map.h"
#include "output/formats.h"
#include "platform/limits.h"
#include "terrain/export_samples.h"

namespace orvalis {

// The zlib level of the png16 heightmaps: the heights hardly compress, so the fastest
// level comes close to the smallest file (BM_EncodePng in bench/cli_bench.cpp;
// docs/performance.md).
inline constexpr int HeightPngLevel = 1;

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

#pragma once

#include <cstdint>
#include <limits>

namespace orvalis {

// Every limit of what a front end takes: the tool's options, the window's fields and
// seed, the Python module's arguments and the page's address all read them here, so
// that each takes exactly what the others take.

// The smallest and largest value a whole number takes.
struct WholeRange {
    std::uint64_t min;
    std::uint64_t max;
};

// The smallest and largest value a decimal number takes; where the lower end is open,
// values above min only.
struct DecimalRange {
    double min;
    double max;
    bool openBelow = false;
};

// Seeds are the 32-bit values.
inline constexpr std::uint32_t MaxSeed = std::numeric_limits<std::uint32_t>::max();
inline constexpr WholeRange SeedRange{0, MaxSeed};

// A map's number k, the first map of a run and the number of maps in one run alike.
inline constexpr int MaxMapNumber = 1000000;
inline constexpr WholeRange MapNumberRange{1, MaxMapNumber};

// The threads of one run. A run takes at most the processors it may use (see
// usableProcessors()), and never more than this many.
inline constexpr int MaxJobs = 1024;
inline constexpr WholeRange JobsRange{1, MaxJobs};

// The sides an exported heightmap or mask may have. Engines ask for sizes such as
// 2^n + 1 (Unity: 33 to 4097) or 505, 1009, 2017 (Unreal).
inline constexpr int MinExportSize = 2;
inline constexpr int MaxExportSize = 8193;
inline constexpr WholeRange ExportSizeRange{MinExportSize, MaxExportSize};

// How many times a picture may be enlarged.
inline constexpr int MinPictureScale = 1;
inline constexpr int MaxPictureScale = 16;
inline constexpr WholeRange PictureScaleRange{MinPictureScale, MaxPictureScale};

// Tiles a side of a tiled export. Whether a size cuts into that many is a rule of its
// own (tilingRefusal()).
inline constexpr int MaxTiles = 16;
inline constexpr WholeRange TilesRange{1, MaxTiles};

// The sides of river discs above the grid's size, in grid cells.
inline constexpr double MinRiverWidth = 1;
inline constexpr double MaxRiverWidth = 16;
inline constexpr DecimalRange RiverWidthRange{MinRiverWidth, MaxRiverWidth};

// World units per map unit of height: above 0, up to a million.
inline constexpr DecimalRange HeightScaleRange{0, 1000000, true};

}  // namespace orvalis

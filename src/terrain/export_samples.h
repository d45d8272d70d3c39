#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/island_map.h"

namespace orvalis {

// The map at an export size: its heights resampled and its masks, from which the
// heightmaps and every layer of a terrain are made. Standard library only, so that the
// tool, the window, the module and the page make them from the same code.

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

// The bytes of an R16 heightmap: the png16 value of each sample as raw little-endian
// 16-bit, row 0 first.
std::vector<std::uint8_t> raw16Bytes(const HeightSamples& heights);

}  // namespace orvalis

#pragma once

#include <array>
#include <cstdint>

#include "map/island_map.h"
#include "platform/limits.h"
#include "render/color_bands.h"
#include "terrain/export_samples.h"

namespace orvalis {

// What an engine paints a terrain with, worked out from the exported heights so that
// every layer follows the same shore as the heightmap.

// Land where the exported height is above 0, sample by sample. At 320 the samples are
// the cells, so this is the grid's own land.
MaskSamples landMask(const HeightSamples& heights);

// The rivers at size x size, 8-bit coverage. At 320 and below, each sample is the
// nearest cell's flag (255 or 0), so at 320 they are the cells themselves. Above 320
// each river cell is a disc of diameter width grid cells, and two river cells side by
// side or corner to corner are joined by the same disc swept from one to the other,
// so that a river runs on without gaps; the edge fades out over one sample. A sample
// takes the highest coverage of any disc over it, so a sample on a river cell is 255
// and one farther than width / 2 plus one sample from every river cell and every join
// between two is 0.
MaskSamples riverCoverage(const Grid<bool>& rivers, int size, double width);

// A splat file's samples: four 8-bit weights each, in the order R, G, B, A.
using SplatSamples = ExportSquare<std::array<std::uint8_t, 4>>;

// The colour map's height bands by band index (render/color_bands.h), lowest first:
// below every floor (deep sea), then each band from its floor up to the next. The
// first four are the channels of the first splat file, the others those of the
// second.
inline constexpr int SplatBandCount = BandIndexCount;
inline constexpr int SplatFileCount = 2;
static_assert(SplatBandCount <= 4 * SplatFileCount);
// The height on either side of a band's edge over which its weight passes to the
// next band's.
inline constexpr double SplatBlend = 0.125;
// So at most two bands share a height.
static_assert(NarrowestBand > 2 * SplatBlend);

// The weights of the bands at one height, as the colour map's bands with each edge
// eased over SplatBlend on either side: each from 0 to 1, and together 1.
std::array<double, SplatBandCount> bandWeights(double height);

// The weights as bytes that sum to exactly 255: each weight times 255 rounded down,
// and what the roundings leave over handed out one each to the weights that lost the
// most, the lower band first where two lost the same.
std::array<std::uint8_t, SplatBandCount> splatBytes(
    const std::array<double, SplatBandCount>& weights);

// One splat file's samples, file 0 or 1: the band weights of each exported height, and
// where a river covers a sample, the shallow sea's band in that share, as the colour map
// paints rivers in the shallow sea's colour. Over both files the channels of a sample
// sum to 255.
SplatSamples splatMap(const HeightSamples& heights, const MaskSamples& rivers, int file);
// Both files' samples.
std::array<SplatSamples, SplatFileCount> splatMaps(const HeightSamples& heights,
                                                   const MaskSamples& rivers);

// Which way a normal map's green channel points: OpenGL's convention takes green as
// north, up the image; DirectX's as south.
enum class NormalConvention { OpenGl, DirectX };

// A normal map's samples: x, y and z as 8-bit R, G and B.
using NormalSamples = ExportSquare<std::array<std::uint8_t, 3>>;

// The surface normals of the exported heights. Horizontally one grid cell is one world
// unit, so samples are 319 / (size - 1) apart, and a height h stands h * heightScale
// high. The slope at a sample is the difference of its two neighbours (of itself and
// its one neighbour at an edge), the normal (-dh/dx, -dh/dy, 1) made unit length with
// x east and y north (south for DirectX), and each component c is stored as
// round(128 + 127 c), halves up: flat ground is (128, 128, 255), and a slope too slight
// to show stays at 128 rather than flickering between 127 and 128.
NormalSamples normalMap(const HeightSamples& heights, double heightScale,
                        NormalConvention convention);

}  // namespace orvalis

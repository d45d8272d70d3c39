#include "terrain/terrain_layers.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

#include "platform/scarce_memory.h"

namespace orvalis {

namespace {

// The band whose colour the colour map paints rivers in.
constexpr int RiverBand = RiverBandIndex;

// The floor below band index `band`, 1 to SplatBandCount - 1: the edge it shares with
// the band index before.
constexpr double floorBelow(int band) {
    return ColorBands[band - 1].floor;
}

// The band index of a height by its ceiling, which holds because the floors are whole
// numbers one apart.
static_assert(FloorsAreConsecutiveWholeNumbers);
int bandByCeiling(double height) {
    constexpr double First = ColorBands[0].floor;
    constexpr double Last = ColorBands[ColorBandCount - 1].floor;
    return height > Last    ? SplatBandCount - 1
           : height > First ? static_cast<int>(std::ceil(height) - First)
                            : 0;
}

std::size_t sampleCount(int size) {
    return static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
}

// Where sample i of size lies on the grid, in cells.
double positionOf(int i, int size) {
    return static_cast<double>(i) * (MapSize - 1) / (size - 1);
}

// A stroke of a river: the disc at a cell swept to a neighbouring cell (or not moved
// at all), in grid cells.
struct Stroke {
    double x0, y0, x1, y1;

    double distanceTo(double px, double py) const {
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const double length2 = dx * dx + dy * dy;
        double t = 0;
        if (length2 > 0) {
            t = std::clamp(((px - x0) * dx + (py - y0) * dy) / length2, 0.0, 1.0);
        }
        const double ex = px - (x0 + t * dx);
        const double ey = py - (y0 + t * dy);
        return std::sqrt(ex * ex + ey * ey);
    }
};

// Paints one stroke into the coverage, each sample keeping the highest coverage.
void paintStroke(MaskSamples& mask, const Stroke& stroke, double radius) {
    const int size = mask.size;
    const double spacing = static_cast<double>(MapSize - 1) / (size - 1);
    // Beyond radius + spacing / 2 the coverage is 0.
    const double reach = radius + spacing / 2;
    const auto firstSample = [&](double low) {
        return std::max(0, static_cast<int>(std::floor((low - reach) / spacing)));
    };
    const auto lastSample = [&](double high) {
        return std::min(size - 1, static_cast<int>(std::ceil((high + reach) / spacing)));
    };
    const int i0 = firstSample(std::min(stroke.x0, stroke.x1));
    const int i1 = lastSample(std::max(stroke.x0, stroke.x1));
    const int j0 = firstSample(std::min(stroke.y0, stroke.y1));
    const int j1 = lastSample(std::max(stroke.y0, stroke.y1));
    for (int j = j0; j <= j1; ++j) {
        const double py = positionOf(j, size);
        for (int i = i0; i <= i1; ++i) {
            const double d = stroke.distanceTo(positionOf(i, size), py);
            // Full inside radius - spacing / 2, none beyond radius + spacing / 2, and
            // a straight ramp across the one sample between.
            const double coverage = std::clamp((radius - d) / spacing + 0.5, 0.0, 1.0);
            const auto value = static_cast<std::uint8_t>(std::floor(coverage * 255 + 0.5));
            std::uint8_t& sample =
                mask.samples[static_cast<std::size_t>(j) * static_cast<std::size_t>(size) +
                             static_cast<std::size_t>(i)];
            sample = std::max(sample, value);
        }
    }
}

MaskSamples riverDiscs(const Grid<bool>& rivers, int size, double width) {
    checkAllocation("mask");
    MaskSamples mask{size, std::vector<std::uint8_t>(sampleCount(size))};
    const double radius = width / 2;
    // Each river cell's own disc, and the sweeps towards its river neighbours to the
    // east, south-east, south and south-west, so that every pair is joined once.
    constexpr int Neighbours[4][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            if (!rivers(x, y)) {
                continue;
            }
            const double cx = x;
            const double cy = y;
            paintStroke(mask, {cx, cy, cx, cy}, radius);
            for (const auto& [dx, dy] : Neighbours) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (Grid<bool>::contains(nx, ny) && rivers(nx, ny)) {
                    paintStroke(mask, {cx, cy, static_cast<double>(nx), static_cast<double>(ny)},
                                radius);
                }
            }
        }
    }
    return mask;
}

// 0 below the edge's blend, 1 above it, and a smooth step between.
double aboveEdge(double height, double edge) {
    const double t = std::clamp((height - edge) / (2 * SplatBlend) + 0.5, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace

MaskSamples landMask(const HeightSamples& heights) {
    checkAllocation("mask");
    MaskSamples mask{heights.size, std::vector<std::uint8_t>(heights.samples.size())};
    std::transform(heights.samples.begin(), heights.samples.end(), mask.samples.begin(),
                   [](float height) -> std::uint8_t { return height > 0 ? 255 : 0; });
    return mask;
}

MaskSamples riverCoverage(const Grid<bool>& rivers, int size, double width) {
    assert(size >= MinExportSize && size <= MaxExportSize);
    assert(width >= MinRiverWidth && width <= MaxRiverWidth);
    if (size <= MapSize) {
        return riverMask(rivers, size);
    }
    return riverDiscs(rivers, size, width);
}

std::array<double, SplatBandCount> bandWeights(double height) {
    // The edges between the bands are the colour map's floors. They lie more than
    // twice SplatBlend apart, so at most two bands share a height and the share above
    // each edge falls from one edge to the next.
    std::array<double, SplatBandCount> weights{};
    double below = 1;
    for (int band = 0; band < SplatBandCount - 1; ++band) {
        const double above = aboveEdge(height, floorBelow(band + 1));
        weights[static_cast<std::size_t>(band)] = below - above;
        below = above;
    }
    weights[SplatBandCount - 1] = below;
    return weights;
}

std::array<std::uint8_t, SplatBandCount> splatBytes(
    const std::array<double, SplatBandCount>& weights) {
    std::array<std::uint8_t, SplatBandCount> bytes{};
    std::array<double, SplatBandCount> lost{};
    int total = 0;
    for (std::size_t band = 0; band < SplatBandCount; ++band) {
        const double scaled = std::clamp(weights[band], 0.0, 1.0) * 255;
        const double whole = std::floor(scaled);
        bytes[band] = static_cast<std::uint8_t>(whole);
        lost[band] = scaled - whole;
        total += bytes[band];
    }
    for (; total < 255; ++total) {
        std::size_t most = 0;
        for (std::size_t band = 1; band < SplatBandCount; ++band) {
            if (lost[band] > lost[most]) {
                most = band;
            }
        }
        ++bytes[most];
        lost[most] = -1;
    }
    return bytes;
}

SplatSamples splatMap(const HeightSamples& heights, const MaskSamples& rivers, int file) {
    assert(rivers.size == heights.size && file >= 0 && file < SplatFileCount);
    const std::size_t count = heights.samples.size();
    SplatSamples splat{heights.size, std::vector<std::array<std::uint8_t, 4>>(count)};
    const auto first = static_cast<std::ptrdiff_t>(4 * file);
    for (std::size_t n = 0; n < count; ++n) {
        const double height = heights.samples[n];
        const std::uint8_t river = rivers.samples[n];
        // Most samples lie inside a band, SplatBlend or more from both its edges, where
        // every eased edge is exactly 0 or 1: all the weight is that band's, as the
        // rounding below would give it.
        if (river == 0) {
            // The colour map's band: the number of floors the height is above.
            const int band = bandByCeiling(height);
            const bool clearBelow = band == 0 || height >= floorBelow(band) + SplatBlend;
            const bool clearAbove =
                band == SplatBandCount - 1 || height <= floorBelow(band + 1) - SplatBlend;
            if (clearBelow && clearAbove) {
                std::array<std::uint8_t, 4>& out = splat.samples[n];
                out.fill(0);
                if (band / 4 == file) {
                    out[static_cast<std::size_t>(band % 4)] = 255;
                }
                continue;
            }
        }
        std::array<double, SplatBandCount> weights = bandWeights(height);
        if (river != 0) {
            const double share = river / 255.0;
            for (double& weight : weights) {
                weight *= 1 - share;
            }
            weights[RiverBand] += share;
        }
        const auto bytes = splatBytes(weights);
        std::copy_n(bytes.begin() + first, 4, splat.samples[n].begin());
    }
    return splat;
}

std::array<SplatSamples, SplatFileCount> splatMaps(const HeightSamples& heights,
                                                   const MaskSamples& rivers) {
    return {splatMap(heights, rivers, 0), splatMap(heights, rivers, 1)};
}

NormalSamples normalMap(const HeightSamples& heights, double heightScale,
                        NormalConvention convention) {
    const int size = heights.size;
    assert(size >= 2);
    const double spacing = static_cast<double>(MapSize - 1) / (size - 1);
    // The rise across a sample per world unit of ground: between its two neighbours,
    // or itself and its one neighbour at an edge.
    const auto rise = [&](int at, const auto& height) {
        const int before = std::max(0, at - 1);
        const int after = std::min(size - 1, at + 1);
        return (double{height(after)} - double{height(before)}) * heightScale /
               ((after - before) * spacing);
    };
    const double northSign = convention == NormalConvention::OpenGl ? 1 : -1;
    const auto byte = [](double c) {
        return static_cast<std::uint8_t>(std::floor(c * 127 + 128.5));
    };
    NormalSamples normals{size, std::vector<std::array<std::uint8_t, 3>>(sampleCount(size))};
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const double east = rise(i, [&](int x) { return heights.at(x, j); });
            // Rows run south, so the rise towards the north is that along j turned round.
            const double north = -rise(j, [&](int y) { return heights.at(i, y); });
            const double length = std::sqrt(east * east + north * north + 1);
            normals.samples[static_cast<std::size_t>(j) * static_cast<std::size_t>(size) +
                            static_cast<std::size_t>(i)] = {
                byte(-east / length), byte(-north * northSign / length), byte(1 / length)};
        }
    }
    return normals;
}

}  // namespace orvalis

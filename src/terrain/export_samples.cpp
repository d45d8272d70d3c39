#include "terrain/export_samples.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "platform/limits.h"
#include "platform/scarce_memory.h"

namespace orvalis {

namespace {

constexpr std::size_t cellCount(int size) {
    return static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
}

// Where sample i of size falls on the grid: cell + fraction, fraction in [0, 1).
// Worked in whole numbers, so a sample that falls on a cell has fraction exactly 0.
struct Place {
    int cell;
    double fraction;
};

Place placeOf(int i, int size) {
    const long long numerator = static_cast<long long>(i) * (MapSize - 1);
    const long long denominator = size - 1;
    return {static_cast<int>(numerator / denominator),
            static_cast<double>(numerator % denominator) / static_cast<double>(denominator)};
}

// The cell nearest sample i; a sample halfway between two cells takes the second.
int nearestCell(int i, int size) {
    const long long numerator = 2LL * i * (MapSize - 1) + (size - 1);
    return static_cast<int>(numerator / (2LL * (size - 1)));
}

// The Catmull-Rom weights, times two, of the taps before, at, after and two after
// a place's cell.
struct CubicWeights {
    double before, here, next, after;

    explicit CubicWeights(double t) {
        const double t2 = t * t;
        const double t3 = t2 * t;
        before = -t3 + 2 * t2 - t;
        here = 3 * t3 - 5 * t2 + 2;
        next = -3 * t3 + 4 * t2 + t;
        after = t3 - t2;
    }

    double blend(double b, double p0, double p1, double a) const {
        return (before * b + here * p0 + next * p1 + after * a) / 2;
    }
};

// The taps of a place: its cell and the next, and the outer two held at the grid's edge.
struct Taps {
    int before, here, next, after;

    explicit Taps(int cell)
        : before(std::max(cell - 1, 0)),
          here(cell),
          next(std::min(cell + 1, MapSize - 1)),
          after(std::min(cell + 2, MapSize - 1)) {}
};

std::vector<Place> placesOf(int size) {
    std::vector<Place> places(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        places[static_cast<std::size_t>(i)] = placeOf(i, size);
    }
    return places;
}

template <typename Set>
MaskSamples maskOf(int size, const Set& isSet) {
    assert(size >= MinExportSize && size <= MaxExportSize);
    checkAllocation("mask");
    MaskSamples mask{size, std::vector<std::uint8_t>(cellCount(size))};
    std::vector<int> cells(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        cells[static_cast<std::size_t>(i)] = nearestCell(i, size);
    }
    auto out = mask.samples.begin();
    for (const int y : cells) {
        for (const int x : cells) {
            *out++ = isSet(x, y) ? 255 : 0;
        }
    }
    return mask;
}

}  // namespace

std::uint16_t heightToPng16(float height) {
    // Exact in a double: a float plus 16, times a power of two. std::round takes
    // halves away from zero, which for the values that survive the clamp is upwards.
    const double scaled = std::round((static_cast<double>(height) + 16) * 2048);
    return static_cast<std::uint16_t>(std::clamp(scaled, 0.0, 65535.0));
}

HeightSamples resampleHeights(const Grid<float>& heights, int size) {
    assert(size >= MinExportSize && size <= MaxExportSize);
    checkAllocation("resample");
    const std::size_t side = static_cast<std::size_t>(size);
    const std::vector<Place> places = placesOf(size);

    // Separable: first along each grid row to size columns, then down those columns.
    // The sums stay in double until the one rounding to float at the end. A sample
    // on a cell takes the cell's value as it is, untouched by its neighbours.
    std::vector<double> rows(static_cast<std::size_t>(MapSize) * side);
    std::array<double, MapSize> row{};
    for (int y = 0; y < MapSize; ++y) {
        for (int x = 0; x < MapSize; ++x) {
            row[static_cast<std::size_t>(x)] = heights(x, y);
        }
        double* out = rows.data() + static_cast<std::size_t>(y) * side;
        for (std::size_t i = 0; i < side; ++i) {
            const Place place = places[i];
            const Taps taps(place.cell);
            const auto at = [&](int x) { return row[static_cast<std::size_t>(x)]; };
            out[i] = place.fraction == 0 ? at(taps.here)
                                         : CubicWeights(place.fraction)
                                               .blend(at(taps.before), at(taps.here), at(taps.next),
                                                      at(taps.after));
        }
    }

    HeightSamples samples{size, std::vector<float>(cellCount(size))};
    for (std::size_t j = 0; j < side; ++j) {
        const Place place = places[j];
        const Taps taps(place.cell);
        const auto rowAt = [&](int y) { return rows.data() + static_cast<std::size_t>(y) * side; };
        const double* here = rowAt(taps.here);
        float* out = samples.samples.data() + j * side;
        if (place.fraction == 0) {
            for (std::size_t i = 0; i < side; ++i) {
                out[i] = static_cast<float>(here[i]);
            }
            continue;
        }
        const CubicWeights weights(place.fraction);
        const double* before = rowAt(taps.before);
        const double* next = rowAt(taps.next);
        const double* after = rowAt(taps.after);
        for (std::size_t i = 0; i < side; ++i) {
            out[i] = static_cast<float>(weights.blend(before[i], here[i], next[i], after[i]));
        }
    }
    return samples;
}

MaskSamples riverMask(const Grid<bool>& rivers, int size) {
    return maskOf(size, [&](int x, int y) { return rivers(x, y); });
}

std::vector<std::uint8_t> raw16Bytes(const HeightSamples& heights) {
    checkAllocation("heights");
    std::vector<std::uint8_t> bytes(heights.samples.size() * 2);
    auto out = bytes.begin();
    for (const float height : heights.samples) {
        const std::uint16_t value = heightToPng16(height);
        *out++ = static_cast<std::uint8_t>(value & 0xFF);
        *out++ = static_cast<std::uint8_t>(value >> 8);
    }
    return bytes;
}

}  // namespace orvalis

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "map/phases.h"

namespace orvalis {

namespace {

// The lattice of bump centres: 25, 30, ..., 295 on both axes.
constexpr int FirstCentre = static_cast<int>(MapSize / 64.0 * 5);            // 25
constexpr int LastCentre = static_cast<int>(MapSize - MapSize / 64.0 * 5);   // 295
constexpr int CentreStep = static_cast<int>(MapSize / 64.0);                 // 5
constexpr int CentresPerAxis = (LastCentre - FirstCentre) / CentreStep + 1;  // 55
constexpr int DrawsPerBump = 2;
constexpr int MaxRadius = 24;  // floor(25 * r2) for r2 below 1

// How one column of a disc is added: the cells cy - w to cy + w, where w is the
// largest half-width with dx^2 + w^2 <= radius^2, covered by whole four-cell vectors
// that end on the span's last cell. The first vector starts `lead` cells below the
// span (at cy + top); its leading lanes add -0.0.
struct ColumnSpan {
    std::int8_t top;
    std::uint8_t vectors;
    std::uint8_t lead;
};

using DiscPlan = std::array<ColumnSpan, MaxRadius + 1>;  // indexed by |dx| 0 to radius

constexpr std::array<DiscPlan, MaxRadius + 1> makeDiscPlans() {
    std::array<DiscPlan, MaxRadius + 1> plans{};
    for (int radius = 0; radius <= MaxRadius; ++radius) {
        for (int dx = 0; dx <= radius; ++dx) {
            int w = 0;
            while (dx * dx + (w + 1) * (w + 1) <= radius * radius) {
                ++w;
            }
            const int cells = 2 * w + 1;
            const int vectors = (cells + 3) / 4;
            plans[radius][dx] = {static_cast<std::int8_t>(w - 4 * vectors + 1),
                                 static_cast<std::uint8_t>(vectors),
                                 static_cast<std::uint8_t>(4 * vectors - cells)};
        }
    }
    return plans;
}

constexpr std::array<DiscPlan, MaxRadius + 1> DiscPlans = makeDiscPlans();

void addToColumn(float* first, const ColumnSpan& span, __m128 head, __m128 rise) {
    _mm_storeu_ps(first, _mm_add_ps(_mm_loadu_ps(first), head));
    for (int i = 1; i < span.vectors; ++i) {
        float* cells = first + 4 * i;
        _mm_storeu_ps(cells, _mm_add_ps(_mm_loadu_ps(cells), rise));
    }
}

}  // namespace

// A disc is a set of column spans, planned once per radius, and each span is added
// four cells at a time in single precision. That is exact: a double carries more
// than twice a float's precision, so a float sum worked out in double and rounded
// once to float is the correctly rounded float sum itself. Every cell still takes the rises of its
// discs one by one in the bumps' order, because the bumps are applied in that order. The lanes of a
// vector that stick out below a span add -0.0, which leaves every value as it was (-0.0 and +0.0
// included); a span starts at row 1 or lower down, so those lanes never reach before the grid. All
// draws are made up front, in the same order and number as one by one.
void ScatterBumps(IslandMap& map, RandomSource& random, ProgressSink& progress) {
    std::array<float, CentresPerAxis * CentresPerAxis * DrawsPerBump> draws;
    random.fill(draws);

    float* const heights = map.HeightMap.cells().data();
    const float* draw = draws.data();
    for (int cx = FirstCentre; cx <= LastCentre; cx += CentreStep) {
        progress.DrawTick(cx / CentreStep - 4, colors::BumpTick);
        for (int cy = FirstCentre; cy <= LastCentre; cy += CentreStep) {
            const float rise = static_cast<float>(static_cast<double>(draw[0]) - 0.5);
            // floor(25 * r2), written as the design does: MapSize / 64 * r2 * 5. A
            // negative radius (no real draw gives one) makes an empty disc.
            const int radius = std::min(
                MaxRadius,
                static_cast<int>(std::floor(MapSize / 64.0 * static_cast<double>(draw[1]) * 5)));
            draw += DrawsPerBump;

            const __m128 rises = _mm_set1_ps(rise);
            const float z = -0.0f;
            const __m128 heads[4] = {rises, _mm_set_ps(rise, rise, rise, z),
                                     _mm_set_ps(rise, rise, z, z), _mm_set_ps(rise, z, z, z)};
            for (int dx = 0; dx <= radius; ++dx) {
                const ColumnSpan& span = DiscPlans[radius][dx];
                float* right = heights + Grid<float>::index(cx + dx, cy + span.top);
                addToColumn(right, span, heads[span.lead], rises);
                if (dx != 0) {
                    float* left = heights + Grid<float>::index(cx - dx, cy + span.top);
                    addToColumn(left, span, heads[span.lead], rises);
                }
            }
        }
    }
}

}  // namespace orvalis

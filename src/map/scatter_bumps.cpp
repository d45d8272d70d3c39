// ScatterBumps: roughens the island cone with 55 x 55 random discs, one centred on
// each point of a lattice 5 cells apart from 25 to 295. Each disc takes two draws,
// a rise from -0.5 to 0.5 and a radius from 0 to 24, and adds its rise to every
// cell within its radius, one disc after another in lattice order.
//
// The fast form: all draws up front, then each disc added as column spans in whole
// vectors by an adder picked by its radius (scatter_bumps_kernels.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "map/phases.h"
#include "simd/dispatch.h"
#include "simd/intrinsics.h"

namespace orvalis {

namespace {

// The lattice of bump centres: 25, 30, ..., 295 on both axes.
constexpr int FirstCentre = static_cast<int>(MapSize / 64.0 * 5);            // 25
constexpr int LastCentre = static_cast<int>(MapSize - MapSize / 64.0 * 5);   // 295
constexpr int CentreStep = static_cast<int>(MapSize / 64.0);                 // 5
constexpr int CentresPerAxis = (LastCentre - FirstCentre) / CentreStep + 1;  // 55
constexpr int DrawsPerBump = 2;
constexpr int MaxRadius = 24;  // floor(25 * r2) for r2 below 1

// The largest w with dx^2 + w^2 <= radius^2: the disc's column at dx covers the
// rows cy - w to cy + w.
constexpr int halfWidth(int radius, int dx) {
    int w = 0;
    while (dx * dx + (w + 1) * (w + 1) <= radius * radius) {
        ++w;
    }
    return w;
}

// How one column of a disc is added, in vectors that end on the span's last row,
// cy + w: whole vectors of `Lanes` cells, after one of `HalfLanes` cells where the
// plan takes one (HalfLanes 0: none), and the first `lead` lanes of the first vector
// lie above the span and add -0.0. So the vectors depend on the radius alone and
// not on where the centre falls in a cache line, and one adder per radius serves
// every disc of that radius. A span's spare lanes lie above its top row,
// cy - w >= 1, at most Lanes - 1 rows: in the column before, whose last rows they
// then leave as they were, and never outside the grid, for no disc reaches column 0.
struct ColumnSpan {
    std::int8_t first;     // the first vector's row, counted from the centre
    std::uint8_t vectors;  // whole vectors, after the half one if there is one
    std::uint8_t lead;
    bool half;
};

using DiscPlan = std::array<ColumnSpan, MaxRadius + 1>;  // indexed by |dx| 0 to radius

// A half vector takes the cells over whole vectors when they fit in one.
template <int Lanes, int HalfLanes>
constexpr std::array<DiscPlan, MaxRadius + 1> DiscPlans = [] {
    std::array<DiscPlan, MaxRadius + 1> plans{};
    for (int radius = 0; radius <= MaxRadius; ++radius) {
        for (int dx = 0; dx <= radius; ++dx) {
            const int cells = 2 * halfWidth(radius, dx) + 1;
            const int rest = cells % Lanes;
            const bool half = rest > 0 && rest <= HalfLanes;
            const int vectors = cells / Lanes + (rest > 0 && !half ? 1 : 0);
            const int lanes = Lanes * vectors + (half ? HalfLanes : 0);
            plans[radius][dx] = {static_cast<std::int8_t>(halfWidth(radius, dx) + 1 - lanes),
                                 static_cast<std::uint8_t>(vectors),
                                 static_cast<std::uint8_t>(lanes - cells), half};
        }
    }
    return plans;
}();

static_assert(FirstCentre - MaxRadius >= 1 && LastCentre + MaxRadius <= MapSize - 1);

// Bit i set: lane i of whole vector `vector` of the span lies outside it.
constexpr int spareLanes(ColumnSpan span, int vector) {
    return vector == 0 && !span.half ? (1 << span.lead) - 1 : 0;
}

// What a disc adder hands back: its centre and the rise it was given for the next
// disc, untouched, in registers.
struct Handover {
    float* centre;
    float nextRise;
};

using DiscAdder = Handover (*)(float*, float, float);

// A disc of negative radius (no real draw gives one) is empty.
Handover addNothing(float* centre, float, float nextRise) {
    return {centre, nextRise};
}

constexpr int BumpCount = CentresPerAxis * CentresPerAxis;

// floor(25 * r2), written as the rule has it: MapSize / 64 * r2 * 5, or -1 for a
// negative value. On a value that is not negative, truncation is floor, and bounding
// to -1 and MaxRadius before converting keeps the conversion defined. The bounds are
// the min and max instructions, not branches: a branch on the upper one went the
// rare way for one draw in 25, at random, and cost more than the rest of the loop
// over the draws. maxsd gives its second operand where either is NaN, so NaN is -1.
inline int radiusOf(float r2) {
    const double scaled = MapSize / 64.0 * static_cast<double>(r2) * 5;
#if ORVALIS_ARCH == ORVALIS_AARCH64
    // The same bounds as maxsd and minsd take them, which AArch64's selects give.
    const double low = scaled > -1.0 ? scaled : -1.0;
    const int truncated = static_cast<int>(low < double{MaxRadius} ? low : double{MaxRadius});
#else
    const int truncated = _mm_cvttsd_si32(_mm_min_sd(
        _mm_max_sd(_mm_set_sd(scaled), _mm_set_sd(-1.0)), _mm_set_sd(double{MaxRadius})));
#endif
    return scaled >= 0 ? truncated : -1;
}

// r1 - 0.5, worked out in double and rounded to float.
inline float riseOf(float r1) {
    return static_cast<float>(static_cast<double>(r1) - 0.5);
}

using BumpRises = std::array<float, BumpCount>;
using BumpRadii = std::array<int, BumpCount>;

// The rise and radius of every bump from `first` on, from its two draws.
void risesAndRadii(std::span<const float> draws, BumpRises& rises, BumpRadii& radii,
                   int first = 0) {
    for (int bump = first; bump < BumpCount; ++bump) {
        const float* draw = draws.data() + bump * DrawsPerBump;
        rises[bump] = riseOf(draw[0]);
        radii[bump] = radiusOf(draw[1]);
    }
}

}  // namespace

}  // namespace orvalis

#define ORVALIS_KERNELS "map/scatter_bumps_kernels.h"
#include "simd/foreach_build.h"

namespace orvalis {

namespace {

ORVALIS_EXPORT(ScatterBumpsFrom, scatterBumpsInVectors);

}  // namespace

// A disc is a set of column spans, planned per radius when compiling, and each span
// is added in whole vectors in single precision, in straight-line code chosen by the
// radius (so no branch hangs on a span's length). That is exact: a double carries
// more than twice a float's precision, so a float sum worked out in double and
// rounded once to float is the correctly rounded float sum itself. Each cell still
// takes the rises of its discs one by one in the bumps' order. The lanes of a vector
// outside a span add -0.0, which leaves every value as it was (-0.0 and +0.0
// included).
//
// All draws are made up front, in the same order and number as one by one, and
// every bump's rise and adder are worked out from them before the first disc: the
// adder, picked by a random radius, is mispredicted nearly every time, and a call
// whose target is one load away is put right far sooner than one that waits on the
// radius's arithmetic.
void ScatterBumps(IslandMap& map, RandomSource& random, ProgressSink& progress) {
    std::array<float, BumpCount * DrawsPerBump> draws;
    random.fill(draws);

    ScatterBumpsFrom.chosen()(map, draws, progress);
}

}  // namespace orvalis

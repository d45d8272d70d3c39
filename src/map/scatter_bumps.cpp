// ScatterBumps: roughens the island cone with 55 x 55 random discs, one centred on
// each point of a lattice 5 cells apart from 25 to 295. Each disc takes two draws,
// a rise from -0.5 to 0.5 and a radius from 0 to 24, and adds its rise to every
// cell within its radius, one disc after another in lattice order.
//
// The fast form: all draws up front, then each disc added as column spans in whole
// vectors by an adder picked by its radius (scatter_bumps_kernels.h for the SSE2 and
// AVX2 builds, masked stores below for AVX-512).

#include <algorithm>
#include <array>
#include <cmath>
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

// How one column of a disc is added, in whole vectors of `Lanes` cells that end on
// the span's last row, cy + w: the first `lead` lanes of the first vector lie above
// the span and add -0.0. So the vectors depend on the radius alone and not on where
// the centre falls in a cache line, and one adder per radius serves every disc of
// that radius. A span's spare lanes lie above its top row, cy - w >= 1, at most
// Lanes - 1 rows: in the column before, whose last rows they then leave as they
// were, and never outside the grid, for no disc reaches column 0.
struct ColumnSpan {
    std::int8_t first;  // the first vector's row, counted from the centre
    std::uint8_t vectors;
    std::uint8_t lead;
};

using DiscPlan = std::array<ColumnSpan, MaxRadius + 1>;  // indexed by |dx| 0 to radius

template <int Lanes>
constexpr std::array<DiscPlan, MaxRadius + 1> DiscPlans = [] {
    std::array<DiscPlan, MaxRadius + 1> plans{};
    for (int radius = 0; radius <= MaxRadius; ++radius) {
        for (int dx = 0; dx <= radius; ++dx) {
            const int w = halfWidth(radius, dx);
            const int vectors = (2 * w + Lanes) / Lanes;  // 2w + 1 cells, rounded up
            plans[radius][dx] = {static_cast<std::int8_t>(w + 1 - Lanes * vectors),
                                 static_cast<std::uint8_t>(vectors),
                                 static_cast<std::uint8_t>(Lanes * vectors - (2 * w + 1))};
        }
    }
    return plans;
}();

static_assert(FirstCentre - MaxRadius >= 1 && LastCentre + MaxRadius <= MapSize - 1);

// Bit i set: lane i of vector `vector` of the span lies outside it.
constexpr int spareLanes(ColumnSpan span, int vector) {
    return vector == 0 ? (1 << span.lead) - 1 : 0;
}

// AVX-512 adders take sixteen-cell vectors and pick a span's cells by mask, so that
// one body per radius serves every place of the centre: 25 small adders instead of
// one per radius and place, few enough to stay in the processor's caches for code.
// Every disc lies in the 64 rows from its window, the aligned row at or above
// cy - MaxRadius (the centre is then MaxRadius to MaxRadius + 15 rows in), and as
// centres lie 25 to 295, a window stays inside its column: rows 0 to 63 at the
// top, 256 to 319 at the bottom. Each vector is loaded whole and aligned, and
// stored through the span's mask: a cell outside the span is not written at all,
// and one inside takes the single-precision sum, so the bits match the other
// builds (docs/performance.md says why masked stores rather than adds of -0.0).
constexpr int MaskLanes = 16;
constexpr int WindowVectors = 4;
constexpr int Places = MaskLanes;  // rows from MaxRadius into the window to the centre

// A column whose span has half width w gets the most vectors such a span meets at
// any place, so that no branch hangs on the place. Where it meets fewer, the
// spare vectors are taken inside the window and their mask is empty.
constexpr int maskedVectors(int w) {
    int most = 0;
    for (int centre = MaxRadius; centre < MaxRadius + Places; ++centre) {
        most = std::max(most, (centre + w) / MaskLanes - (centre - w) / MaskLanes + 1);
    }
    return most;
}

// The first vector of a span is the one holding its top row, or the window's first
// where the span takes all four. That always leaves the spare vectors, if any,
// inside the window, so it needs no clamp, and the adders work it out in two
// instructions from the centre they are given.
constexpr int firstVectorRow(int centre, int w) {
    return maskedVectors(w) == WindowVectors ? 0 : (centre - w) & -MaskLanes;
}

constexpr bool sparesStayInWindow() {
    for (int w = 0; w <= MaxRadius; ++w) {
        for (int centre = MaxRadius; centre < MaxRadius + Places; ++centre) {
            if (firstVectorRow(centre, w) + MaskLanes * maskedVectors(w) >
                MaskLanes * WindowVectors) {
                return false;
            }
        }
    }
    return true;
}
static_assert(sparesStayInWindow());

// The masks are looked up, not worked out by the adder. They depend on a column
// only through its span's half width w and the place, so one table of 3 KB, which
// stays in the cache beside the grid, serves every disc: for each w and place, the
// span's lanes counted from its first vector, vector I's mask in bits 16 I to
// 16 I + 15. An adder is handed the table's row for the place and finds a column's
// lanes at an offset it knows (its half widths are constants); they go into a mask
// register with one load, and each further vector's mask is one shift of it.
// That takes a dozen scalar instructions per pair of columns out of the adders,
// which random radii have the processor decode afresh. The vectors' addresses are
// still worked out from the centre, not looked up, so that a disc's loads need not
// wait on a load to learn whether they meet the stores of the disc before.
// Indexed [w * Places + place].
alignas(64) constexpr auto WindowLanes = [] {
    std::array<std::uint64_t, (MaxRadius + 1) * Places> table{};
    for (int w = 0; w <= MaxRadius; ++w) {
        for (int place = 0; place < Places; ++place) {
            const int centre = MaxRadius + place;
            table[w * Places + place] = ((std::uint64_t{1} << (2 * w + 1)) - 1) << (centre - w) >>
                                        firstVectorRow(centre, w);
        }
    }
    return table;
}();

ORVALIS_TARGET_AVX512 __attribute__((always_inline)) inline void addMaskedVector(float* cells,
                                                                                 __mmask16 mask,
                                                                                 __m512 rise) {
    _mm512_mask_store_ps(cells, mask, _mm512_add_ps(_mm512_load_ps(cells), rise));
}

// The columns at +dx and -dx of a disc: their spans are alike.
template <int Radius, int Dx, int... I>
ORVALIS_TARGET_AVX512 __attribute__((always_inline)) inline void addMaskedColumns(
    float* window, std::ptrdiff_t centre, const std::uint64_t* lanesAtPlace, __m512 rise,
    std::integer_sequence<int, I...>) {
    constexpr int w = halfWidth(Radius, Dx);
    float* const cells =
        maskedVectors(w) == WindowVectors ? window : window + ((centre - w) & -MaskLanes);
    const std::uint64_t lanes = lanesAtPlace[w * Places];
    const std::array<__mmask16, sizeof...(I)> mask{
        static_cast<__mmask16>(lanes >> (MaskLanes * I))...};
    (addMaskedVector(cells + Dx * MapSize + MaskLanes * I, mask[I], rise), ...);
    if constexpr (Dx > 0) {
        (addMaskedVector(cells - Dx * MapSize + MaskLanes * I, mask[I], rise), ...);
    }
}

template <int Radius, int... Dx>
ORVALIS_TARGET_AVX512 void addMaskedDisc(float* window, std::ptrdiff_t centre,
                                         const std::uint64_t* lanesAtPlace, float rise,
                                         std::integer_sequence<int, Dx...>) {
    const __m512 rises = _mm512_set1_ps(rise);
    (addMaskedColumns<Radius, Dx>(
         window, centre, lanesAtPlace, rises,
         std::make_integer_sequence<int, maskedVectors(halfWidth(Radius, Dx))>{}),
     ...);
}

// A disc of the given radius whose centre lies `centre` rows below the top of the
// window that `window` points to; `lanesAtPlace` is the table's entry for w = 0
// at that place.
template <int Radius>
ORVALIS_TARGET_AVX512 void addMaskedDisc(float* window, std::ptrdiff_t centre,
                                         const std::uint64_t* lanesAtPlace, float rise) {
    addMaskedDisc<Radius>(window, centre, lanesAtPlace, rise,
                          std::make_integer_sequence<int, Radius + 1>{});
}

using MaskedDiscAdder = void (*)(float*, std::ptrdiff_t, const std::uint64_t*, float);

void addNothingMasked(float*, std::ptrdiff_t, const std::uint64_t*, float) {}

constexpr auto AddMaskedDisc = []<int... R>(std::integer_sequence<int, R...>) {
    return std::array<MaskedDiscAdder, sizeof...(R)>{&addMaskedDisc<R>...};
}
(std::make_integer_sequence<int, MaxRadius + 1>{});

// What an SSE2 or AVX2 disc adder hands back: its centre and the rise it was given
// for the next disc, untouched, in registers.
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
    const int truncated = _mm_cvttsd_si32(_mm_min_sd(
        _mm_max_sd(_mm_set_sd(scaled), _mm_set_sd(-1.0)), _mm_set_sd(double{MaxRadius})));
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

// The same, four bumps at a time, for the builds with AVX2. A float difference is
// the double one rounded to float, as double carries more than twice a float's
// precision. The radius takes the same products and bounds, and then floor, not
// truncation and the test for a negative value: after the bound at -1, floor gives
// -1 for every negative value and NaN, and equals truncation on the rest (-0.0
// included). The SSE2 build has no floor instruction.
ORVALIS_TARGET_AVX2 void risesAndRadiiInVectors(std::span<const float> draws, BumpRises& rises,
                                                BumpRadii& radii) {
    constexpr int Group = 4;
    static_assert(BumpCount % Group == 1);
    // Four bumps' draws, rises to the low half and radius draws to the high one.
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    for (int bump = 0; bump < BumpCount - 1; bump += Group) {
        const __m256 pairs =
            _mm256_permutevar8x32_ps(_mm256_loadu_ps(draws.data() + bump * DrawsPerBump), split);
        _mm_storeu_ps(rises.data() + bump,
                      _mm_sub_ps(_mm256_castps256_ps128(pairs), _mm_set1_ps(0.5f)));
        const __m256d scaled =
            _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(MapSize / 64.0),
                                        _mm256_cvtps_pd(_mm256_extractf128_ps(pairs, 1))),
                          _mm256_set1_pd(5));
        const __m256d bounded = _mm256_min_pd(_mm256_max_pd(scaled, _mm256_set1_pd(-1.0)),
                                              _mm256_set1_pd(double{MaxRadius}));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(radii.data() + bump),
                         _mm256_cvttpd_epi32(_mm256_floor_pd(bounded)));
    }
    risesAndRadii(draws, rises, radii, BumpCount - 1);
}

// The AVX-512 build of ScatterBumps, from the draws made up front. Compiled for
// AVX-512 as a whole, since it runs nowhere else: compiled for SSE2, its plain SSE
// instructions after the AVX2 loop above made the phase much slower
// (docs/performance.md).
ORVALIS_TARGET_AVX512 void scatterBumpsAvx512(IslandMap& map, std::span<const float> draws,
                                              ProgressSink& progress) {
    BumpRises rises;
    BumpRadii radii;
    risesAndRadiiInVectors(draws, rises, radii);
    std::array<MaskedDiscAdder, BumpCount> adderOf;
    for (int bump = 0; bump < BumpCount; ++bump) {
        adderOf[bump] = radii[bump] < 0 ? &addNothingMasked : AddMaskedDisc[radii[bump]];
    }

    float* const heights = map.HeightMap.cells().data();
    int bump = 0;
    for (int cx = FirstCentre; cx <= LastCentre; cx += CentreStep) {
        progress.DrawTick(cx / CentreStep - 4, colors::BumpTick);
        for (int cy = FirstCentre; cy <= LastCentre; cy += CentreStep, ++bump) {
            const int window = (cy - MaxRadius) / MaskLanes * MaskLanes;
            const int centre = cy - window;
            adderOf[bump](heights + Grid<float>::index(cx, window), centre,
                          &WindowLanes[centre - MaxRadius], rises[bump]);
        }
    }
}

}  // namespace

}  // namespace orvalis

#define ORVALIS_KERNELS "map/scatter_bumps_kernels.h"
#include "simd/foreach_build.h"

namespace orvalis {

namespace {

constexpr simd::PerBuild<void (*)(IslandMap&, std::span<const float>, ProgressSink&)>
    ScatterBumpsFrom{.baseline = simd::baseline::scatterBumpsInVectors,
                     .avx2 = simd::avx2::scatterBumpsInVectors,
                     .avx512 = scatterBumpsAvx512};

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

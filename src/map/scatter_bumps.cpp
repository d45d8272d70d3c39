#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "map/code_paths.h"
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

// A bump's rise in all four lanes (heads[0]) and with its first one to three lanes
// -0.0 instead, for a vector that starts below a span.
struct BumpRise {
    explicit BumpRise(float rise) {
        const float z = -0.0f;
        heads[0] = _mm_set1_ps(rise);
        heads[1] = _mm_set_ps(rise, rise, rise, z);
        heads[2] = _mm_set_ps(rise, rise, z, z);
        heads[3] = _mm_set_ps(rise, z, z, z);
    }
    __m128 heads[4];
};

void addToCells(float* cells, __m128 addend) {
    _mm_storeu_ps(cells, _mm_add_ps(_mm_loadu_ps(cells), addend));
}

// One column of a disc, or the two columns at +dx and -dx, which share a span. The
// number of vectors is known when compiling, so the loop unrolls and no branch
// depends on the span's length.
template <int Radius, int Dx>
void addColumns(float* centre, const BumpRise& bump) {
    const __m128* heads = bump.heads;
    const __m128 rise = bump.heads[0];
    constexpr ColumnSpan span = DiscPlans[Radius][Dx];
    [&]<int... I>(std::integer_sequence<int, I...>) {
        float* right = centre + Dx * MapSize + span.top;
        (addToCells(right + 4 * I, I == 0 ? heads[span.lead] : rise), ...);
        if constexpr (Dx != 0) {
            float* left = centre - Dx * MapSize + span.top;
            (addToCells(left + 4 * I, I == 0 ? heads[span.lead] : rise), ...);
        }
    }
    (std::make_integer_sequence<int, span.vectors>{});
}

// A whole disc of the given radius about the cell `centre` points to.
template <int Radius>
void addDisc(float* centre, const BumpRise& bump) {
    [&]<int... Dx>(std::integer_sequence<int, Dx...>) {
        (addColumns<Radius, Dx>(centre, bump), ...);
    }
    (std::make_integer_sequence<int, Radius + 1>{});
}

using DiscAdder = void (*)(float*, const BumpRise&);

constexpr std::array<DiscAdder, MaxRadius + 1> AddDisc =
    []<int... R>(std::integer_sequence<int, R...>) {
    return std::array<DiscAdder, MaxRadius + 1>{&addDisc<R>...};
}
(std::make_integer_sequence<int, MaxRadius + 1>{});

// The same in eight-cell AVX2 vectors. A span of up to 49 cells then leaves up to
// seven spare lanes, which could reach out of the column below row 0 (or beyond row
// 319), so a disc near the top of the grid puts its spare lanes after the span
// instead of before it: every disc has room on one side or the other.
enum class Spare { Before, After };

constexpr int Wide = 8;

constexpr DiscPlan makeWidePlan(int radius, Spare spare) {
    DiscPlan plan{};
    for (int dx = 0; dx <= radius; ++dx) {
        int w = 0;
        while (dx * dx + (w + 1) * (w + 1) <= radius * radius) {
            ++w;
        }
        const int cells = 2 * w + 1;
        const int vectors = (cells + Wide - 1) / Wide;
        const int first = spare == Spare::Before ? w - Wide * vectors + 1 : -w;
        plan[dx] = {static_cast<std::int8_t>(first), static_cast<std::uint8_t>(vectors),
                    static_cast<std::uint8_t>(Wide * vectors - cells)};
    }
    return plan;
}

template <Spare S>
constexpr std::array<DiscPlan, MaxRadius + 1> WidePlans = [] {
    std::array<DiscPlan, MaxRadius + 1> plans{};
    for (int radius = 0; radius <= MaxRadius; ++radius) {
        plans[radius] = makeWidePlan(radius, S);
    }
    return plans;
}();

// Lane masks: SpareLanes + 8 - k gives k set lanes first, SpareLanes + 8 + k gives k
// set lanes last.
alignas(32) constexpr std::int32_t SpareLanes[2 * Wide + Wide] = {
    -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};

// `rise` with `spare` lanes at the front (or back) turned into -0.0.
template <Spare S, int SpareCount>
__attribute__((target("avx2"))) inline __m256 wideRiseWithSpares(__m256 rise) {
    if constexpr (SpareCount == 0) {
        return rise;
    } else {
        const int at = S == Spare::Before ? Wide - SpareCount : Wide + SpareCount;
        const __m256 mask = _mm256_castsi256_ps(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(SpareLanes + at)));
        return _mm256_blendv_ps(rise, _mm256_set1_ps(-0.0f), mask);
    }
}

template <int Radius, int Dx, Spare S, int... I>
__attribute__((target("avx2"))) inline void addWideColumns(float* centre, __m256 rise,
                                                           std::integer_sequence<int, I...>) {
    constexpr ColumnSpan span = WidePlans<S>[Radius][Dx];
    constexpr int Last = span.vectors - 1;
    const __m256 edge = wideRiseWithSpares<S, span.lead>(rise);
    const auto add = [](float* cells, __m256 addend) __attribute__((target("avx2"))) {
        _mm256_storeu_ps(cells, _mm256_add_ps(_mm256_loadu_ps(cells), addend));
    };
    constexpr auto spared = [](int i) { return S == Spare::Before ? i == 0 : i == Last; };
    float* right = centre + Dx * MapSize + span.top;
    (add(right + Wide * I, spared(I) ? edge : rise), ...);
    if constexpr (Dx != 0) {
        float* left = centre - Dx * MapSize + span.top;
        (add(left + Wide * I, spared(I) ? edge : rise), ...);
    }
}

template <int Radius, Spare S, int... Dx>
__attribute__((target("avx2"))) void addWideDisc(float* centre, float rise,
                                                 std::integer_sequence<int, Dx...>) {
    const __m256 rises = _mm256_set1_ps(rise);
    (addWideColumns<Radius, Dx, S>(
         centre, rises, std::make_integer_sequence<int, WidePlans<S>[Radius][Dx].vectors>{}),
     ...);
}

template <int Radius, Spare S>
__attribute__((target("avx2"))) void addWideDisc(float* centre, float rise) {
    addWideDisc<Radius, S>(centre, rise, std::make_integer_sequence<int, Radius + 1>{});
}

using WideDiscAdder = void (*)(float*, float);

template <Spare S>
constexpr std::array<WideDiscAdder, MaxRadius + 1> AddWideDisc = [
]<int... R>(std::integer_sequence<int, R...>) {
    return std::array<WideDiscAdder, MaxRadius + 1>{&addWideDisc<R, S>...};
}
(std::make_integer_sequence<int, MaxRadius + 1>{});

// A disc whose centre row is below this one has room for spare lanes before its
// spans (cy - 24 - 7 >= 0); the others put them after (cy + 24 + 7 <= 319).
constexpr int SparesBeforeFrom = MaxRadius + Wide - 1;  // 31
static_assert(SparesBeforeFrom - 1 + MaxRadius + Wide - 1 < MapSize);

}  // namespace

// A disc is a set of column spans, planned per radius when compiling, and each span
// is added four cells at a time in single precision, in straight-line code chosen
// by the radius (so no branch hangs on a span's length). That is exact: a double
// carries more than twice a float's precision, so a float sum worked out in double
// and rounded once to float is the correctly rounded float sum itself. Each cell
// still takes the rises of its discs one by one in the bumps' order. The lanes of a
// vector that stick out below a span add -0.0, which leaves every value as it was
// (-0.0 and +0.0 included); a span starts at row 1 or lower, so those lanes stay in
// the grid. All draws are made up front, in the same order and number as one by one.
void ScatterBumps(IslandMap& map, RandomSource& random, ProgressSink& progress) {
    std::array<float, CentresPerAxis * CentresPerAxis * DrawsPerBump> draws;
    random.fill(draws);

    float* const heights = map.HeightMap.cells().data();
    const float* draw = draws.data();
    const bool wide = useAvx2();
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

            if (radius < 0) {
                continue;
            }
            float* const centre = heights + Grid<float>::index(cx, cy);
            if (!wide) {
                AddDisc[radius](centre, BumpRise(rise));
            } else if (cy >= SparesBeforeFrom) {
                AddWideDisc<Spare::Before>[radius](centre, rise);
            } else {
                AddWideDisc<Spare::After>[radius](centre, rise);
            }
        }
    }
}

}  // namespace orvalis

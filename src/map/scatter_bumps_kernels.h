// ScatterBumps in vectors, one source for every build (see simd/foreach_build.h):
// each disc is added in whole vectors of WordLanes cells by straight-line code for
// its radius. No include guard.

// risesAndRadii, DoubleLanes bumps at a time. A float difference is the double one
// rounded to float, as double carries more than twice a float's precision. The
// radius takes the same products and bounds, and then floor, not truncation and the
// test for a negative value: after the bound at -1, floor gives -1 for every
// negative value and NaN, and equals truncation on the rest (-0.0 included). The
// SSE2 floor is a truncation put right, exact on the bounded values.
inline void risesAndRadiiInVectors(std::span<const float> draws, BumpRises& rises,
                                   BumpRadii& radii) {
    static_assert(DrawsPerBump == 2 && WordLanes == 2 * DoubleLanes);
    int bump = 0;
    for (; bump + DoubleLanes <= BumpCount; bump += DoubleLanes) {
        // The bumps' draws, rises to the low half and radius draws to the high one.
        const Floats pairs = evensThenOdds(loadFloats(draws.data() + bump * DrawsPerBump));
        storeHalfFloats(rises.data() + bump, lowHalf(subFloats(pairs, splatFloats(0.5f))));
        const Doubles scaled = mulDoubles(
            mulDoubles(splatDoubles(MapSize / 64.0), toDoubles(highHalf(pairs))), splatDoubles(5));
        const Doubles bounded =
            clampDoubles(scaled, splatDoubles(-1.0), splatDoubles(double{MaxRadius}));
        storeHalfInts(radii.data() + bump, truncToWords(floorDoubles(bounded)));
    }
    risesAndRadii(draws, rises, radii, bump);
}

// A lane outside the span adds -0.0, which leaves every value as it was.
inline void addToCells(float* cells, Floats addend) {
    storeFloats(cells, addFloats(loadFloats(cells), addend));
}

// A span's column ends on whole vectors, and the cells over them, if they fit in
// half a vector, take a half vector instead of another whole one: what bounds the
// bumps is their count of stores, about one a cycle, and a narrower store costs
// less (fewer of them cross a cache line; on AVX-512 a 64-byte store costs some
// 1.8 times a 32-byte one).
constexpr int HalfVectorLanes = DoubleLanes;

template <int Radius, int Dx>
constexpr ColumnSpan SpanOf = DiscPlans<WordLanes, HalfVectorLanes>[Radius][Dx];

// One column of a disc. The number of vectors is known when compiling, so the loop
// unrolls and no branch depends on the span's length.
template <int Radius, int Dx, int... I>
inline void addColumn(float* column, Floats rise, std::integer_sequence<int, I...>) {
    constexpr ColumnSpan span = SpanOf<Radius, Dx>;
    float* cells = column + span.first;
    if constexpr (span.half) {
        const HalfFloats addend = negativeZeroInHalf<(1 << span.lead) - 1>(lowHalf(rise));
        storeHalfFloats(cells, addHalfFloats(loadHalfFloats(cells), addend));
        cells += DoubleLanes;
    }
    (addToCells(cells + WordLanes * I, negativeZeroIn<spareLanes(span, I)>(rise)), ...);
}

template <int Radius, int Dx>
inline void addColumn(float* column, Floats rise) {
    addColumn<Radius, Dx>(column, rise,
                          std::make_integer_sequence<int, SpanOf<Radius, Dx>.vectors>{});
}

// The columns at +dx and at -dx share their spans, so one copy of the code does
// the columns on either side of the centre (`step` is -MapSize or +MapSize, the
// columns taken outwards from the centre): that halves the code every disc has to
// fetch.
template <int Radius, int... Dx>
inline void addSideColumns(float* centre, std::ptrdiff_t step, Floats rises,
                           std::integer_sequence<int, Dx...>) {
    (addColumn<Radius, Dx + 1>(centre + (Dx + 1) * step, rises), ...);
}

// One side as a function of its own, not specialised for either step, for the
// SSE2 build. It hands the rise back, so that its caller need not keep it across
// the call. clang has no noipa, and noinline keeps the call there too.
template <int Radius>
#if defined(__clang__)
__attribute__((noinline))
#else
__attribute__((noipa))
#endif
float addSide(float* centre, std::ptrdiff_t step, float rise) {
    addSideColumns<Radius>(centre, step, splatFloats(rise),
                           std::make_integer_sequence<int, Radius>{});
    return rise;
}

// How a disc reaches the one copy of its sides' code: the AVX2 build runs it twice
// in a loop inside the disc's adder, with no call and the rises in a register all
// through; the SSE2 build calls addSide for each side. Each way is the faster on
// its own build (docs/performance.md).
constexpr bool SidesInLoop = ORVALIS_WIDE_VECTORS;

// A whole disc of the given radius about the cell `centre` points to: the left
// side, the centre column, then the right side, the columns in the order the next
// disc down the lattice column takes them too. Kept out of line: the pairs below
// call it. It hands back its centre and `nextRise`, the rise of the disc after it,
// untouched, so that the pair that calls it keeps nothing across the call.
template <int Radius>
__attribute__((noinline)) Handover addDisc(float* centre, float rise, float nextRise) {
    if constexpr (Radius == 0) {
        addColumn<Radius, 0>(centre, splatFloats(rise));
    } else if constexpr (SidesInLoop) {
        const Floats rises = splatFloats(rise);
        std::ptrdiff_t step = -MapSize;
        do {
            // Hidden from the compiler, which would otherwise write the side out twice.
            __asm__("" : "+r"(step));
            addSideColumns<Radius>(centre, step, rises, std::make_integer_sequence<int, Radius>{});
            if (step < 0) {
                addColumn<Radius, 0>(centre, rises);
            }
            step += 2 * MapSize;
        } while (step <= MapSize);
    } else {
        rise = addSide<Radius>(centre, -MapSize, rise);
        addColumn<Radius, 0>(centre, splatFloats(rise));
        addSide<Radius>(centre, MapSize, rise);
    }
    return {centre, nextRise};
}

constexpr auto AddDisc = []<int... R>(std::integer_sequence<int, R...>) {
    return std::array<DiscAdder, sizeof...(R)>{&addDisc<R>...};
}
(std::make_integer_sequence<int, MaxRadius + 1>{});

// Two discs one after the other down a lattice column, the second CentreStep rows
// below the first. The call that picks an adder by random radii is mispredicted
// nearly every time, and pairs take half as many of them: within a pair, each disc
// is a direct call. A radius of -1 adds nothing.
template <int Radius>
inline Handover addDiscOrNothing(float* centre, float rise, float nextRise) {
    if constexpr (Radius >= 0) {
        return addDisc<Radius>(centre, rise, nextRise);
    } else {
        return {centre, nextRise};
    }
}

template <int FirstRadius, int SecondRadius>
void addDiscPair(float* centre, float firstRise, float secondRise) {
    const Handover next = addDiscOrNothing<FirstRadius>(centre, firstRise, secondRise);
    // The second disc's own hand-back goes unused; any rise will do for it.
    addDiscOrNothing<SecondRadius>(next.centre + CentreStep, next.nextRise, next.nextRise);
}

using DiscPairAdder = void (*)(float*, float, float);

constexpr int Radii = MaxRadius + 2;  // -1 to MaxRadius

// The pair adders indexed [(first radius + 1) * Radii + second radius + 1].
constexpr auto AddDiscPair = []<int... K>(std::integer_sequence<int, K...>) {
    return std::array<DiscPairAdder, sizeof...(K)>{&addDiscPair<K / Radii - 1, K % Radii - 1>...};
}
(std::make_integer_sequence<int, Radii * Radii>{});

// ScatterBumps from the draws made up front.
inline void scatterBumpsInVectors(IslandMap& map, std::span<const float> draws,
                                  ProgressSink& progress) {
    BumpRises rises;
    BumpRadii radii;
    risesAndRadiiInVectors(draws, rises, radii);
#if ORVALIS_ARCH == ORVALIS_WASM
    // A WebAssembly engine compiles a function for speed only once it has run for a
    // while: each of the pair adders runs a few times a map and stays in the engine's
    // first, slow tier, where the disc adders, taken one by one, soon leave it. The
    // discs go in the same order.
    float* const cells = map.HeightMap.cells().data();
    for (int column = 0, bump = 0; column < CentresPerAxis; ++column) {
        const int cx = FirstCentre + column * CentreStep;
        progress.DrawTick(cx / CentreStep - 4, colors::BumpTick);
        for (int row = 0; row < CentresPerAxis; ++row, ++bump) {
            const int radius = radii[bump];
            const DiscAdder adder = radius < 0 ? &addNothing : AddDisc[radius];
            adder(cells + Grid<float>::index(cx, FirstCentre + row * CentreStep), rises[bump],
                  0.0f);
        }
    }
#else
    constexpr int PairsPerColumn = CentresPerAxis / 2;
    static_assert(CentresPerAxis % 2 == 1);  // and one disc at the end of each column
    std::array<DiscPairAdder, CentresPerAxis * PairsPerColumn> pairAdderOf;
    std::array<DiscAdder, CentresPerAxis> lastAdderOf;
    for (int column = 0; column < CentresPerAxis; ++column) {
        const int* columnRadii = radii.data() + column * CentresPerAxis;
        for (int pair = 0; pair < PairsPerColumn; ++pair) {
            pairAdderOf[column * PairsPerColumn + pair] =
                AddDiscPair[(columnRadii[2 * pair] + 1) * Radii + columnRadii[2 * pair + 1] + 1];
        }
        const int radius = columnRadii[CentresPerAxis - 1];
        lastAdderOf[column] = radius < 0 ? &addNothing : AddDisc[radius];
    }

    float* const heights = map.HeightMap.cells().data();
    int bump = 0;
    for (int column = 0; column < CentresPerAxis; ++column) {
        const int cx = FirstCentre + column * CentreStep;
        progress.DrawTick(cx / CentreStep - 4, colors::BumpTick);
        for (int pair = 0; pair < PairsPerColumn; ++pair, bump += 2) {
            const int cy = FirstCentre + 2 * pair * CentreStep;
            pairAdderOf[column * PairsPerColumn + pair](heights + Grid<float>::index(cx, cy),
                                                        rises[bump], rises[bump + 1]);
        }
        // No disc follows the column's last: the rise it hands back goes unused.
        lastAdderOf[column](heights + Grid<float>::index(cx, LastCentre), rises[bump], 0.0f);
        ++bump;
    }
#endif
}

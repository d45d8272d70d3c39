// The walk of an exact RandomSource, one source for every build (see
// simd/foreach_build.h): a step's twenty draws read where the source holds them and
// turned into probe offsets WordLanes at a time. No include guard.

// floor((r * 0.1 - 0.05) * 320) for a draw r of RandomSource, a multiple of 2^-24
// from 0 to 1, is trunc(32 r) - 16 wherever 32 r is not a whole number: 32 r is
// exact in float, and the rule's double products are out by far less than the
// 2^-19 that then separates them from the next whole number. Where 32 r is whole,
// they fall just below it for some draws (1/16 gives -15, not -14), so a step that
// draws such a value, once in some 26,000 steps, takes the rule itself.
//
// Sets t to the step's offsets + 16, trunc(32 r) but where the rule differs.
__attribute__((always_inline)) inline void drawStepTruncations(RandomSource& random, StepLanes& t) {
    constexpr int Vectors = (StepDraws + WordLanes - 1) / WordLanes;
    static_assert(Vectors * WordLanes <= std::tuple_size_v<StepLanes>);
    static_assert(Vectors * WordLanes - StepDraws <= RandomSource::SpareReady);
    // Read in place, not copied: loads of whole vectors from a copy made just before
    // would wait for its stores.
    const float* draws = random.takeReady(StepDraws);
    std::array<float, Vectors * WordLanes> acrossRefill;
    if (draws == nullptr) [[unlikely]] {
        std::fill(acrossRefill.begin() + StepDraws, acrossRefill.end(), 0.0f);
        random.RandomSource::fill(std::span(acrossRefill).first<StepDraws>());
        draws = acrossRefill.data();
    }
    unsigned whole = 0;
#pragma GCC unroll 8
    for (int v = 0; v < Vectors; ++v) {
        const Floats scaled = mulFloats(loadFloats(draws + WordLanes * v), splatFloats(32.0f));
        const Ints truncated = truncToWords(scaled);
        // trunc(32 r) <= 32 r for r >= 0, so "greater" is "not whole". The lanes past
        // the twentieth draw do not count.
        const int drawsHere = std::min(WordLanes, StepDraws - WordLanes * v);
        whole |= ~laneBits(greaterThan(scaled, wordsToFloats(truncated))) & ((1u << drawsHere) - 1);
        storeInts(&t[WordLanes * v], truncated);
    }
    if (whole != 0) [[unlikely]] {
        for (int i = 0; i < StepDraws; ++i) {
            t[i] = probeOffset(draws[i]) - LowestOffset;
        }
    }
}

// The walks of a real RandomSource. A walk is one long chain, each step waiting on
// the move of the one before; what does not depend on the river's place is worked
// out beside it, and on the chain remain the ten loads, the tree of lowerOf (no
// branch on the heights) and the move's lookup. The rule's scan, with every test,
// takes the steps whose window does not lie on the grid and those the tree leaves to
// it (lowestProbeInWindow).
inline void traceExactWalks(IslandMap& map, RandomSource& random, ProgressSink& progress) {
    const Grid<float>& height = map.HeightMap;
    const float* const heights = height.cells().data();
    bool* const rivers = map.RiverMap.cells().data();
    // The last probe taken, by its window index, which gives the direction of every
    // move. It carries over from step to step and from one attempt to the next, and
    // starts in every run as the direction (0, 0), which stays put.
    unsigned taken = OwnCellInWindow;

    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        progress.DrawTick(attempt, colors::RiverTick);
        int x = sourceCoordinate(random.RandomSource::next());
        int y = sourceCoordinate(random.RandomSource::next());
        if (!(height(x, y) > SourceMinHeight)) {
            continue;
        }
        // The river's cell, moved with x and y.
        const float* here = &height(x, y);
        for (int step = 0; step <= LastStep; ++step) {
            if (!Grid<float>::contains(x, y) || !(*here > 0)) {
                break;  // the river has reached the sea
            }
            StepLanes t;
            drawStepTruncations(random, t);
            unsigned lowest = OwnCellInWindow;
            if (windowOnGrid(x, y)) [[likely]] {
                lowest = lowestProbeInWindow(here - WindowCorner, t, taken);
            }
            if (lowest == OwnCellInWindow) [[unlikely]] {
                StepOffsets offsets;
                for (int i = 0; i < StepDraws; ++i) {
                    offsets[i] = static_cast<int>(t[i]) + LowestOffset;
                }
                const int probe = lowestProbe(height, x, y, offsets);
                if (probe >= 0) {
                    lowest = windowIndexOf(offsets[2 * probe], offsets[2 * probe + 1]);
                } else {
                    lowest = taken;
                }
            }
            taken = lowest;
            rivers[here - heights] = true;
            const PackedMove move = MovesInWindow[taken];
            x += moveX(move);
            y += moveY(move);
            here += indexStep(move);
        }
    }
}

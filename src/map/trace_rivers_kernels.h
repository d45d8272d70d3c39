// The walk of an exact RandomSource, one source for every build (see
// simd/foreach_build.h): a step's twenty draws read where the source holds them and
// turned into probe offsets WordLanes at a time. No include guard.

// floor((r * 0.1 - 0.05) * 320) for a draw r of RandomSource, a multiple of 2^-24
// from 0 to 1, is trunc(32 r) - 16 wherever 32 r is not a whole number: 32 r is
// exact in float, and the rule's double products are out by far less than the
// 2^-19 that then separates them from the next whole number. Where 32 r is whole,
// they fall just below it for some draws (1/16 gives -15, not -14), so a step that
// draws such a value, once in some 26,000 steps, takes the rule itself.
inline void drawStepOffsets(RandomSource& random, StepOffsets& offsets) {
    constexpr int Vectors = (StepDraws + WordLanes - 1) / WordLanes;
    static_assert(Vectors * WordLanes <= std::tuple_size_v<StepOffsets>);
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
        storeInts(&offsets[WordLanes * v], subWords(truncated, splatWords(16)));
    }
    if (whole != 0) [[unlikely]] {
        for (int i = 0; i < StepDraws; ++i) {
            offsets[i] = probeOffset(draws[i]);
        }
    }
}

inline void traceExactWalks(IslandMap& map, RandomSource& random, ProgressSink& progress) {
    traceWalks<true>(
        map, [&random] { return random.RandomSource::next(); },
        [&random](StepOffsets& offsets) { drawStepOffsets(random, offsets); }, progress);
}

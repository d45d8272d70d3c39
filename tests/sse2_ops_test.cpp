// The SSE2 build's vector operations that WebAssembly carries out in forms of its
// own (the page's build): the minimum and maximum, and the truncation of doubles to
// words. Each case holds them to the instructions' rules, NaN, signed zeros and words
// out of range included: on x86-64 the instructions themselves meet the rules, and
// in the page's build (run under node) the WebAssembly forms do.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "simd/intrinsics.h"

#if ORVALIS_ARCH != ORVALIS_AARCH64

namespace orvalis::simd::sse2_ops {
#include "simd/ops_baseline.h"
}  // namespace orvalis::simd::sse2_ops

namespace orvalis::simd::sse2_ops {
namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr std::int32_t Indefinite = std::numeric_limits<std::int32_t>::min();

// The instructions' rules: the first operand where it is less (greater), else the
// second, which NaN on either side and zeros of either sign give.
template <typename T>
T minRule(T a, T b) {
    return a < b ? a : b;
}
template <typename T>
T maxRule(T a, T b) {
    return a > b ? a : b;
}

std::array<double, 2> lanesOf(Doubles v) {
    std::array<double, 2> lanes;
    _mm_storeu_pd(lanes.data(), v);
    return lanes;
}

// Operands as bit patterns, so that -0.0 and NaN count as themselves.
// (Emscripten's standard library has no std::bit_cast.)
std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct Operands {
    double a;
    double b;
};
const Operands Pairs[] = {
    {1, 2},     {2, 1}, {Nan, 1}, {1, Nan}, {0.0, -0.0}, {-0.0, 0.0}, {-Infinity, Infinity},
    {Nan, -0.0}};

TEST(sse2_ops, min_and_max_of_doubles_take_the_instructions_operand) {
    for (const Operands& first : Pairs) {
        for (const Operands& second : Pairs) {
            const Doubles a = _mm_set_pd(second.a, first.a);
            const Doubles b = _mm_set_pd(second.b, first.b);
            const auto min = lanesOf(minDoubles(a, b));
            const auto max = lanesOf(maxDoubles(a, b));
            const Operands lanes[] = {first, second};
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(bitsOf(min[i]), bitsOf(minRule(lanes[i].a, lanes[i].b)))
                    << lanes[i].a << " " << lanes[i].b;
                EXPECT_EQ(bitsOf(max[i]), bitsOf(maxRule(lanes[i].a, lanes[i].b)))
                    << lanes[i].a << " " << lanes[i].b;
            }
        }
    }
}

TEST(sse2_ops, clamps_take_the_maximum_then_the_minimum) {
    const float values[] = {static_cast<float>(Nan), -0.0f, 0.0f, -7.5f, 7.5f, 0.25f, 1.0f, -1.0f};
    const std::pair<float, float> bounds[] = {{0.0f, 1.0f}, {-0.0f, 0.0f}, {-1.5f, 6.5f}};
    for (const auto& [lo, hi] : bounds) {
        for (int v0 = 0; v0 < 8; v0 += 4) {
            std::array<float, 4> clamped;
            storeFloats(clamped.data(),
                        clampFloats(loadFloats(values + v0), splatFloats(lo), splatFloats(hi)));
            for (int i = 0; i < 4; ++i) {
                const float v = values[v0 + i];
                EXPECT_EQ(bitsOf(clamped[static_cast<std::size_t>(i)]),
                          bitsOf(minRule(maxRule(v, lo), hi)))
                    << v << " in " << lo << " to " << hi;
            }
            const auto doubles = lanesOf(clampDoubles(_mm_set_pd(values[v0 + 1], values[v0]),
                                                      splatDoubles(lo), splatDoubles(hi)));
            for (int i = 0; i < 2; ++i) {
                const double v = values[v0 + i];
                EXPECT_EQ(bitsOf(doubles[static_cast<std::size_t>(i)]),
                          bitsOf(minRule(maxRule(v, double{lo}), double{hi})))
                    << v << " in " << lo << " to " << hi;
            }
        }
    }
}

// Rounded towards zero where the result fits a word; -2^31 where it does not, and for
// NaN. The upper two words are 0.
TEST(sse2_ops, doubles_truncate_to_words_or_to_the_indefinite_word) {
    const std::pair<double, std::int32_t> cases[] = {
        {-1.5, -1},
        {0.99, 0},
        {-0.0, 0},
        {2147483647.9, 2147483647},
        {2147483648.0, Indefinite},
        {-2147483648.9, Indefinite},
        {-2147483649.0, Indefinite},
        {-2147483647.5, -2147483647},
        {1e300, Indefinite},
        {Infinity, Indefinite},
        {-Infinity, Indefinite},
        {Nan, Indefinite},
    };
    for (const auto& [low, lowWord] : cases) {
        for (const auto& [high, highWord] : cases) {
            std::array<std::int32_t, 4> words;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words.data()),
                             truncToWords(_mm_set_pd(high, low)));
            EXPECT_EQ(words, (std::array<std::int32_t, 4>{lowWord, highWord, 0, 0}))
                << low << " " << high;
        }
    }
}

}  // namespace
}  // namespace orvalis::simd::sse2_ops

#endif

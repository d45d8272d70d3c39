#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace orvalis {

// The program's one source of random numbers.
//
// Fixed so that a seed names the same map everywhere: std::mt19937 built from a
// 32-bit seed, and each draw turns one 32-bit output u into (u >> 8) * 2^-24,
// a single-precision value in [0, 1) that a float holds exactly.
//
// next() and fill() are virtual so that tests can script the draws; a stand-in
// must override both.
class RandomSource {
public:
    explicit RandomSource(std::uint32_t seed = 5489u) : engine_(seed) {}
    virtual ~RandomSource() = default;

    RandomSource(const RandomSource&) = default;
    RandomSource& operator=(const RandomSource&) = default;

    void seed(std::uint32_t seed) { engine_.seed(seed); }
    // Seeds from the clock, so that every start of the program gives new maps.
    // Returns the seed used.
    std::uint32_t seedFromClock();

    // One draw.
    virtual float next() { return toUnit(engine_()); }
    // The next out.size() draws, in order; the same values as that many calls of next().
    virtual void fill(std::span<float> out) {
        for (float& value : out) {
            value = toUnit(engine_());
        }
    }

    static constexpr float toUnit(std::uint32_t u) { return static_cast<float>(u >> 8) * 0x1p-24f; }

private:
    std::mt19937 engine_;
};

// A seed taken from the clock.
std::uint32_t clockSeed();

}  // namespace orvalis

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/limits.h"

namespace orvalis {

// The program's one source of random numbers.
//
// Fixed so that a seed names the same map everywhere: the outputs of MT19937
// (the std::mt19937 of the standard library) seeded with a 32-bit seed, and each
// draw turns one 32-bit output u into (u >> 8) * 2^-24, a single-precision value
// in [0, 1) that a float holds exactly.
//
// The generator is the project's own so that it can work in bulk: each refill
// twists all 624 words of state and tempers and converts them at once, four, eight
// or sixteen lanes at a time as the build has them, into a buffer of ready draws. A draw is then an
// index step, and a block of draws is a copy.
//
// next() and fill() are virtual so that tests can script the draws; a stand-in
// must override both. Code that knows its source is exactly a RandomSource may
// call RandomSource::next() by name, which skips the virtual call.
class RandomSource {
public:
    explicit RandomSource(std::uint32_t seed = 5489u) { this->seed(seed); }
    virtual ~RandomSource() = default;

    // Copies carry the whole state, ready draws and position included, so a copy
    // goes on with the same draws as the original.
    RandomSource(const RandomSource&) = default;
    RandomSource& operator=(const RandomSource&) = default;

    void seed(std::uint32_t seed);
    // Seeds from the clock, so that every start of the program gives new maps.
    // Returns the seed used.
    std::uint32_t seedFromClock();

    // One draw.
    virtual float next() {
        if (position_ == StateSize) {
            refill();
        }
        return ready_[position_++];
    }
    // The next out.size() draws, in order; the same values as that many calls of next().
    virtual void fill(std::span<float> out);

    static constexpr float toUnit(std::uint32_t u) { return static_cast<float>(u >> 8) * 0x1p-24f; }

    static constexpr std::size_t StateSize = 624;
    // Floats after the last ready draw that may be read, and hold 0, so that vector
    // code can read whole vectors of draws.
    static constexpr std::size_t SpareReady = 16;

    // The next `count` draws where they lie, and the source moved on past them, when
    // the ready draws hold them all; otherwise nullptr, and nothing is drawn. Not
    // virtual: for code that knows its source is exactly a RandomSource.
    const float* takeReady(std::size_t count) {
        if (count > StateSize - position_) {
            return nullptr;
        }
        const float* const draws = ready_.data() + position_;
        position_ += count;
        return draws;
    }

private:
    // Twists the state and turns all of it into ready draws; position_ goes to 0.
    void refill();

    std::array<std::uint32_t, StateSize> state_;
    std::array<float, StateSize + SpareReady> ready_{};
    // The next ready draw; StateSize when they are used up.
    std::size_t position_ = StateSize;
};

// A seed taken from the clock.
std::uint32_t clockSeed();

}  // namespace orvalis

// RandomSource: MT19937 draws turned into floats in [0, 1), refilled 624 at a time
// by a twist and tempering in vectors (refill_kernels.h).

#include "platform/random_source.h"

#include <algorithm>
#include <chrono>

#include "simd/dispatch.h"

namespace orvalis {

namespace {

// MT19937's constants.
constexpr std::size_t N = RandomSource::StateSize;
constexpr std::size_t M = 397;
constexpr std::uint32_t MatrixA = 0x9908b0dfu;
constexpr std::uint32_t UpperBit = 0x80000000u;
constexpr std::uint32_t LowerBits = 0x7fffffffu;
constexpr std::uint32_t TemperB = 0x9d2c5680u;
constexpr std::uint32_t TemperC = 0xefc60000u;

// One word of the twist from the word 397 on, counting round (far), the word itself
// and the next.
std::uint32_t twistWord(std::uint32_t far, std::uint32_t here, std::uint32_t after) {
    const std::uint32_t y = (here & UpperBit) | (after & LowerBits);
    return far ^ (y >> 1) ^ ((after & 1u) != 0 ? MatrixA : 0u);
}

}  // namespace

}  // namespace orvalis

#define ORVALIS_KERNELS "platform/refill_kernels.h"
#include "simd/foreach_build.h"

namespace orvalis {

namespace {

ORVALIS_EXPORT(Refill, refill);

}  // namespace

std::uint32_t clockSeed() {
    const auto ticks =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // Fold the whole count in, so that starts a few microseconds apart differ.
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

// init_genrand: the seeding every MT19937 shares, std::mt19937's included. The
// first draw then twists, as there.
void RandomSource::seed(std::uint32_t seed) {
    state_[0] = seed;
    for (std::size_t i = 1; i < N; ++i) {
        const std::uint32_t previous = state_[i - 1];
        state_[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
    }
    position_ = N;
}

std::uint32_t RandomSource::seedFromClock() {
    const std::uint32_t seed = clockSeed();
    this->seed(seed);
    return seed;
}

void RandomSource::fill(std::span<float> out) {
    while (!out.empty()) {
        if (position_ == N) {
            refill();
        }
        const std::size_t count = std::min(out.size(), N - position_);
        std::copy_n(ready_.begin() + static_cast<std::ptrdiff_t>(position_), count, out.begin());
        position_ += count;
        out = out.subspan(count);
    }
}

void RandomSource::refill() {
    Refill.chosen()(state_.data(), ready_.data());
    position_ = 0;
}

}  // namespace orvalis

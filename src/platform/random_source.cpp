#include "platform/random_source.h"

#include <chrono>

namespace orvalis {

std::uint32_t clockSeed() {
    const auto ticks =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // Fold the whole count in, so that starts a few microseconds apart differ.
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

std::uint32_t RandomSource::seedFromClock() {
    const std::uint32_t seed = clockSeed();
    engine_.seed(seed);
    return seed;
}

}  // namespace orvalis

// Prints a digest of every grid and picture of maps 1 to 3 of a few seeds, one line a
// map. Built natively and for WebAssembly from this one source, so that a test can
// hold the two outputs side by side: the same lines are the same bits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "make_map/make_map.h"

namespace {

using namespace orvalis;

// FNV-1a over the bytes of the cells, in storage order.
template <typename T>
std::uint64_t digest(std::span<T> cells) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::byte byte : std::as_bytes(cells)) {
        hash = (hash ^ std::to_integer<std::uint64_t>(byte)) * 0x100000001b3u;
    }
    return hash;
}

}  // namespace

int main() {
    constexpr std::uint32_t Seeds[] = {1, 7, 2026, 4294967295u};
    constexpr int Maps = 3;
    for (const std::uint32_t seed : Seeds) {
        IslandMap map;
        RandomSource random(seed);
        NoProgress progress;
        Surface colorPicture;
        Surface monoPicture;
        for (int k = 1; k <= Maps; ++k) {
            MakeMap(map, random, progress, colorPicture, monoPicture);
            std::printf(
                "seed %u map %d: heights %016llx rivers %016llx peaks %016llx colour %016llx "
                "mono %016llx next draw %a\n",
                seed, k, static_cast<unsigned long long>(digest(map.HeightMap.cells())),
                static_cast<unsigned long long>(digest(map.RiverMap.cells())),
                static_cast<unsigned long long>(digest(map.PeakMap.cells())),
                static_cast<unsigned long long>(digest(colorPicture.pixels())),
                static_cast<unsigned long long>(digest(monoPicture.pixels())),
                static_cast<double>(RandomSource(random).next()));
        }
    }
    return 0;
}

#pragma once

#include <cstdint>
#include <memory>

#include "map/island_map.h"
#include "map/progress.h"
#include "platform/random_source.h"
#include "platform/surface.h"

namespace orvalis {

// The maps of one seed, in order: map k of seed s is the k-th map made from one random
// source seeded with s, in the window, the tool, the module and the page alike.
//
// Only MakeTerrain draws random numbers, so a map is made in two halves: its terrain
// here, in map order, and then FinishMap, on any thread, in any order. Skipping to map k
// makes the maps before it only as far as their last random draw.
//
// Not safe to share between threads; a caller that does holds its own lock.
class MapSequence {
public:
    // Map 1 of `seed` comes next.
    explicit MapSequence(std::uint32_t seed);
    // Over a source of the caller's, as it stands (a test's scripted draws, or a copy of
    // a sequence's source kept before map `next`): the next map is made from its next
    // draws, and counts as map `next`.
    explicit MapSequence(std::unique_ptr<RandomSource> source, int next = 1);

    // Back to map 1 of `seed`.
    void restart(std::uint32_t seed);

    // The number of the map that makeMap() or makeTerrain() makes next, from 1.
    int nextNumber() const { return next_; }

    // The random source as it stands, before map nextNumber().
    const RandomSource& source() const { return *random_; }

    // Makes the maps from nextNumber() up to k - 1 as far as their last random draw, in
    // `scratch`, whose cells are then those of map k - 1's terrain. Map k comes next; a
    // k at or below nextNumber() changes nothing.
    void skipTo(int k, IslandMap& scratch);

    // The next map, whole: its terrain, then FinishMap. Returns its number.
    int makeMap(IslandMap& map, ProgressSink& progress, Surface& colorPicture,
                Surface& monoPicture);

    // The next map's terrain (MakeTerrain), which FinishMap completes. Returns its number.
    int makeTerrain(IslandMap& map, ProgressSink& progress);

private:
    std::unique_ptr<RandomSource> random_;
    int next_ = 1;
};

}  // namespace orvalis

#include "make_map/map_sequence.h"

#include <utility>

#include "make_map/make_map.h"

namespace orvalis {

MapSequence::MapSequence(std::uint32_t seed) : random_(std::make_unique<RandomSource>(seed)) {}

MapSequence::MapSequence(std::unique_ptr<RandomSource> source, int next)
    : random_(std::move(source)), next_(next) {}

void MapSequence::restart(std::uint32_t seed) {
    random_->seed(seed);
    next_ = 1;
}

void MapSequence::skipTo(int k, IslandMap& scratch) {
    NoProgress progress;
    for (; next_ < k; ++next_) {
        MakeTerrain(scratch, *random_, progress);
    }
}

int MapSequence::makeMap(IslandMap& map, ProgressSink& progress, Surface& colorPicture,
                         Surface& monoPicture) {
    MakeMap(map, *random_, progress, colorPicture, monoPicture);
    return next_++;
}

int MapSequence::makeTerrain(IslandMap& map, ProgressSink& progress) {
    MakeTerrain(map, *random_, progress);
    return next_++;
}

}  // namespace orvalis

#pragma once

#include <cmath>
#include <cstddef>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "platform/random_source.h"

namespace orvalis::testing {

// The largest draw a source can make: 1 - 2^-24.
inline const float LargestDraw = std::nextafter(1.0f, 0.0f);

// A random source whose draws are given: first a list, then one value for ever.
// Counts every draw.
class ScriptedSource : public RandomSource {
public:
    explicit ScriptedSource(std::vector<float> draws, float afterwards = 0)
        : draws_(std::move(draws)), afterwards_(afterwards) {}
    static ScriptedSource always(float value) { return ScriptedSource({}, value); }

    float next() override {
        ++count_;
        return next_ < draws_.size() ? draws_[next_++] : afterwards_;
    }
    void fill(std::span<float> out) override {
        for (float& value : out) {
            value = next();
        }
    }

    std::size_t drawCount() const { return count_; }

private:
    std::vector<float> draws_;
    float afterwards_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

// The real source, counting its draws.
class CountingSource : public RandomSource {
public:
    using RandomSource::RandomSource;

    float next() override {
        ++count_;
        return RandomSource::next();
    }
    void fill(std::span<float> out) override {
        count_ += out.size();
        RandomSource::fill(out);
    }

    std::size_t drawCount() const { return count_; }

private:
    std::size_t count_ = 0;
};

// Draws that steer river tracing: the draw that puts a source at coordinate c
// (32 to 287), and the one that gives a probe offset d (-16 to 15). Both are exact
// in a float and lie in the middle of their interval, clear of any rounding.
inline float sourceDraw(int c) {
    return static_cast<float>(c - 32) / 256;
}
inline float probeDraw(int d) {
    return (static_cast<float>(d) + 16.5f) / 32;
}

// The draws of a real source on a multiple of 1/32 whose probe offset, by the rule's
// double products, is one less than trunc(32 r) - 16.
inline const std::set<float> OffsetBelowTruncDraws{1.0f / 16,  1.0f / 8,   9.0f / 32, 5.0f / 16,
                                                   13.0f / 32, 15.0f / 32, 9.0f / 16, 5.0f / 8};

}  // namespace orvalis::testing

#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/scripted_source.h"

namespace orvalis {
namespace {

TEST(random_source, draws_are_mt19937_outputs_scaled_to_24_bits) {
    RandomSource random(5489u);
    float draw = 0;
    for (int i = 0; i < 10000; ++i) {
        draw = random.next();
    }
    // The 10,000th output of a default-seeded mt19937 is 4123659995.
    EXPECT_EQ(draw, static_cast<float>(4123659995u >> 8) / 16777216.0f);
}

TEST(random_source, matches_the_engine_for_any_seed) {
    std::mt19937 engine(123456789u);
    RandomSource random(123456789u);
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t u = engine();
        ASSERT_EQ(random.next(), static_cast<double>(u >> 8) / 16777216.0) << "draw " << i;
    }
}

TEST(random_source, draws_lie_in_the_unit_interval_and_are_exact) {
    EXPECT_EQ(RandomSource::toUnit(0), 0.0f);
    EXPECT_EQ(RandomSource::toUnit(0xFFu), 0.0f);
    EXPECT_EQ(RandomSource::toUnit(0xFFFFFFFFu), testing::LargestDraw);
    EXPECT_EQ(RandomSource::toUnit(0x80000000u), 0.5f);
}

TEST(random_source, fill_continues_the_same_sequence_as_next) {
    RandomSource one(42);
    RandomSource other(42);
    std::vector<float> block(37);
    one.next();
    one.fill(block);
    other.next();
    for (float value : block) {
        EXPECT_EQ(value, other.next());
    }
    EXPECT_EQ(one.next(), other.next());
}

TEST(random_source, seeding_restarts_the_sequence) {
    RandomSource random(7);
    const float first = random.next();
    random.next();
    random.seed(7);
    EXPECT_EQ(random.next(), first);
}

}  // namespace
}  // namespace orvalis

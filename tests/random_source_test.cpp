#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/builds.h"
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

// takeReady hands out the ready draws in place, as next() would give them, with
// zeros after the last; across a refill it gives nothing and draws nothing.
TEST(random_source, take_ready_gives_the_next_draws_in_place_or_nothing) {
    RandomSource one(42);
    RandomSource other(42);
    one.next();
    other.next();
    const std::size_t left = RandomSource::StateSize - 1;
    const float* taken = one.takeReady(left - 20);
    ASSERT_NE(taken, nullptr);
    for (std::size_t i = 0; i < left - 20; ++i) {
        ASSERT_EQ(taken[i], other.next());
    }
    EXPECT_EQ(one.takeReady(21), nullptr);
    taken = one.takeReady(20);
    ASSERT_NE(taken, nullptr);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(taken[i], other.next());
    }
    for (std::size_t i = 20; i < 20 + RandomSource::SpareReady; ++i) {
        EXPECT_EQ(taken[i], 0.0f);
    }
    EXPECT_EQ(one.takeReady(1), nullptr);
    EXPECT_EQ(one.next(), other.next());
}

TEST(random_source, seeding_restarts_the_sequence) {
    RandomSource random(7);
    const float first = random.next();
    random.next();
    random.seed(7);
    EXPECT_EQ(random.next(), first);
}

// Every seed on every build of the refill, against the standard library's engine.
class random_source_seeds
    : public ::testing::TestWithParam<std::tuple<std::uint32_t, simd::Build>> {
protected:
    void SetUp() override {
        const simd::Build build = std::get<1>(GetParam());
        if (!simd::runs(build)) {
            GTEST_SKIP() << "this processor cannot run the " << simd::buildName(build) << " build";
        }
        held_.emplace(build);
    }
    void TearDown() override { held_.reset(); }

    std::uint32_t seed() const { return std::get<0>(GetParam()); }

private:
    std::optional<testing::HeldTo> held_;
};

// Expects the source's next `count` draws, taken by next() or by one fill(), to be
// the engine's next `count` outputs.
void expectDraws(RandomSource& random, std::mt19937& engine, std::size_t count, bool byFill,
                 std::size_t& drawn) {
    std::vector<float> block(count);
    if (byFill) {
        random.fill(block);
    } else {
        for (float& value : block) {
            value = random.next();
        }
    }
    for (std::size_t i = 0; i < count; ++i, ++drawn) {
        ASSERT_EQ(block[i], RandomSource::toUnit(engine())) << "draw " << drawn;
    }
}

// Runs of odd lengths that start, end and straddle the 624-word refills, by next()
// and by fill() in turn, until the sixth refill.
TEST_P(random_source_seeds, next_and_fill_follow_the_engine_across_refills) {
    std::mt19937 engine(seed());
    RandomSource random(seed());
    std::size_t drawn = 0;
    const std::size_t runs[] = {1, 622, 2, 5, 1247, 623, 624, 1, 625, 3, 0, 1249};
    bool byFill = false;
    for (std::size_t count : runs) {
        expectDraws(random, engine, count, byFill, drawn);
        byFill = !byFill;
    }
    EXPECT_GT(drawn, 5 * RandomSource::StateSize);
}

// A copy taken part-way through a block of ready draws, and one taken right at the
// end of a block, go on exactly as the original.
TEST_P(random_source_seeds, copies_continue_identically) {
    for (std::size_t before : {std::size_t{300}, RandomSource::StateSize}) {
        RandomSource random(seed());
        for (std::size_t i = 0; i < before; ++i) {
            random.next();
        }
        RandomSource copy = random;
        RandomSource assigned(seed() + 1);
        assigned = random;
        std::mt19937 engine(seed());
        engine.discard(before);
        for (int i = 0; i < 1500; ++i) {
            const float expected = RandomSource::toUnit(engine());
            ASSERT_EQ(random.next(), expected) << "after " << before << ", draw " << i;
            ASSERT_EQ(copy.next(), expected) << "after " << before << ", draw " << i;
            ASSERT_EQ(assigned.next(), expected) << "after " << before << ", draw " << i;
        }
    }
}

TEST_P(random_source_seeds, seeding_again_restarts_mid_block) {
    RandomSource random(seed() ^ 0x5a5a5a5au);
    std::vector<float> block(700);
    random.fill(block);
    random.seed(seed());
    std::mt19937 engine(seed());
    std::size_t drawn = 0;
    expectDraws(random, engine, 1300, true, drawn);
}

INSTANTIATE_TEST_SUITE_P(
    random_source, random_source_seeds,
    ::testing::Combine(::testing::Values(0u, 1u, 5489u, 42u, 123456789u, 0x80000000u, 4294967295u),
                       testing::Builds),
    [](const ::testing::TestParamInfo<std::tuple<std::uint32_t, simd::Build>>& param) {
        return "seed_" + std::to_string(std::get<0>(param.param)) + "_" +
               simd::buildName(std::get<1>(param.param));
    });

}  // namespace
}  // namespace orvalis

#include "simd/dispatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/builds.h"

namespace orvalis::simd {
namespace {

TEST(simd_dispatch, every_build_is_found_by_its_name) {
    for (const Build build : AllBuilds) {
        EXPECT_EQ(buildNamed(buildName(build)), build);
    }
    EXPECT_EQ(buildNamed("AVX2"), std::nullopt);
    EXPECT_EQ(buildNamed("sse2"), std::nullopt);
}

// The list of the architecture compiled for: its names, in order, and the first
// build runs on every processor.
TEST(simd_dispatch, the_list_of_builds_is_the_architectures) {
    std::string names;
    for (const Build build : AllBuilds) {
        names += std::string(names.empty() ? "" : " ") + buildName(build);
    }
#if ORVALIS_ARCH == ORVALIS_X86_64
    EXPECT_EQ(names, "baseline avx2 avx512");
#elif ORVALIS_ARCH == ORVALIS_AARCH64
    EXPECT_EQ(names, "neon");
#else
    EXPECT_EQ(names, "baseline");
#endif
    EXPECT_TRUE(runs(AllBuilds.front()));
}

TEST(simd_dispatch, a_note_names_every_build) {
    std::string note;
    startingBuild("sse4", AllBuilds.back(), note);
    for (const Build build : AllBuilds) {
        EXPECT_NE(note.find(buildName(build)), std::string::npos) << note;
    }
}

// What ORVALIS_CODE_PATH does at start, on a processor whose highest build is given:
// the list's lowest, its highest, or the one before the highest.
constexpr Build Lowest = AllBuilds.front();
constexpr Build Highest = AllBuilds.back();
constexpr Build BelowHighest = AllBuilds[BuildCount > 1 ? BuildCount - 2 : 0];

struct Start {
    const char* name;
    const char* wanted;
    Build highest;
    Build expected;
    bool noted;
};

void PrintTo(const Start& value, std::ostream* out) {
    *out << value.name;
}

const Start Starts[] = {
    {"unset_takes_the_highest", nullptr, Highest, Highest, false},
    {"empty_takes_the_highest", "", BelowHighest, BelowHighest, false},
    {"the_lowest_holds_the_highest_down", buildName(Lowest), Highest, Lowest, false},
    {"the_one_below_holds_the_highest_down", buildName(BelowHighest), Highest, BelowHighest,
     false},
    {"the_highest_never_goes_above_the_one_below", buildName(Highest), BelowHighest,
     BelowHighest, false},
    {"the_highest_never_goes_above_the_lowest", buildName(Highest), Lowest, Lowest, false},
    {"an_unknown_name_is_noted_and_ignored", "sse4", BelowHighest, BelowHighest, true},
    {"names_are_lower_case", "AVX2", Highest, Highest, true},
};

class StartingBuild : public ::testing::TestWithParam<Start> {};

TEST_P(StartingBuild, is_the_lower_of_the_wanted_and_the_highest) {
    const Start& start = GetParam();
    std::string note;
    EXPECT_EQ(startingBuild(start.wanted, start.highest, note), start.expected);
    EXPECT_EQ(!note.empty(), start.noted) << note;
    if (start.noted) {
        EXPECT_NE(note.find(start.wanted), std::string::npos) << note;
    }
}

INSTANTIATE_TEST_SUITE_P(simd_dispatch, StartingBuild, ::testing::ValuesIn(Starts),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(simd_dispatch, a_hold_never_goes_above_the_processor_and_gives_the_build_back) {
    const Build before = activeBuild();
    for (const Build build : AllBuilds) {
        EXPECT_EQ(holdTo(build), before);
        if (runs(build)) {
            EXPECT_EQ(activeBuild(), build);
        } else {
            EXPECT_LT(activeBuild(), build);
            EXPECT_TRUE(runs(activeBuild()));
        }
        const Build held = activeBuild();
        EXPECT_EQ(holdTo(before), held);
        EXPECT_EQ(activeBuild(), before);
    }
}

}  // namespace
}  // namespace orvalis::simd

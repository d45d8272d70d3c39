#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "simd/builds.h"

namespace orvalis::simd {

// The hot loops come in one build per entry of the architecture's list of builds
// (simd/builds.h): on x86-64 one for any processor (SSE2), one for AVX2 (with FMA)
// and one for AVX-512 (F, VL, BW, DQ); on AArch64 one for NEON; in WebAssembly the
// SSE2 one, carried out in WebAssembly SIMD. All give the same bits, since IEEE
// addition, subtraction, multiplication and conversion round alike in every
// instruction set. A fused multiply-add rounds once where a multiplication and an
// addition round twice, so it is used only where the product is a double times a
// power of two, which is exact for every value a phase meets (they are floats, or
// sums of a few, far from the doubles' underflow): there the two give the same bits.
//
// One build serves the whole process. It is chosen once, at the first call of a
// phase: the highest the processor runs, or a lower one named by the environment
// variable ORVALIS_CODE_PATH (the builds' names: baseline, avx2 or avx512 on x86-64).
// Each phase keeps its kernels in a PerBuild table and calls the one for the chosen
// build.
#define ORVALIS_ENUMERATOR_(arg, id, enumerator, ...) enumerator,
enum class Build { ORVALIS_BUILDS(ORVALIS_ENUMERATOR_, ) };
#undef ORVALIS_ENUMERATOR_

#define ORVALIS_ALL_BUILDS_(arg, id, enumerator, ...) Build::enumerator,
inline constexpr std::array AllBuilds{ORVALIS_BUILDS(ORVALIS_ALL_BUILDS_, )};
#undef ORVALIS_ALL_BUILDS_

inline constexpr std::size_t BuildCount = AllBuilds.size();

// The names ORVALIS_CODE_PATH takes: "baseline", "avx2", "avx512", "neon".
const char* buildName(Build build);
std::optional<Build> buildNamed(std::string_view name);

// Whether this processor runs the build.
bool runs(Build build);

// The build a process starts on, from the value of ORVALIS_CODE_PATH (null when it
// is not set) and the highest build the processor runs: the lower of the two. A
// value that names no build leaves the highest, and `note` gets one line saying so.
Build startingBuild(const char* wanted, Build highest, std::string& note);

// The build in use.
Build activeBuild();

// Holds the process to `build`, or to the highest build the processor runs if that
// is lower, and returns the build that was in use. The choice at start goes through
// here, and so do tests and benchmarks that run each build in turn.
Build holdTo(Build build);

// One kernel per build, picked by the build in use. Made by ORVALIS_EXPORT, never
// by hand, so that a table names no build.
template <typename Kernel>
struct PerBuild {
    std::array<Kernel, BuildCount> kernels;

    Kernel chosen() const {
        if constexpr (BuildCount == 1) {
            return kernels[0];
        } else {
            return kernels[static_cast<std::size_t>(activeBuild())];
        }
    }
};

template <typename Kernel>
PerBuild(std::array<Kernel, BuildCount>) -> PerBuild<Kernel>;

}  // namespace orvalis::simd

// ORVALIS_EXPORT(Table, kernel): the PerBuild table `Table` of `kernel` from the
// namespace of each build, in the order of the list. Every build's namespace has
// the kernel by that name, compiled by simd/foreach_build.h; a build that runs
// another build's kernel names that one in its own namespace (`using avx2::kernel;`
// in the kernels' header).
#define ORVALIS_EXPORT_ENTRY_(kernel, id, enumerator, name, ...) ::orvalis::simd::name::kernel,
#define ORVALIS_EXPORT(Table, kernel)    \
    constexpr ::orvalis::simd::PerBuild Table { \
        std::array { ORVALIS_BUILDS(ORVALIS_EXPORT_ENTRY_, kernel) } \
    }

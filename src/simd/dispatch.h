#pragma once

#include <optional>
#include <string>
#include <string_view>

// ORVALIS_WIDE_BUILDS is 1 where the AVX2 and AVX-512 builds exist beside the SSE2
// one (x86-64), and 0 where only the SSE2 build does: WebAssembly, compiled with
// -msimd128 -msse2, where Emscripten carries out the SSE2 intrinsics in WebAssembly
// SIMD and there is neither a wider vector nor a way to ask what the processor runs.
// Code of the wider builds stands under `#if ORVALIS_WIDE_BUILDS`.
#if defined(__EMSCRIPTEN__)
#define ORVALIS_WIDE_BUILDS 0
#else
#define ORVALIS_WIDE_BUILDS 1
#endif

namespace orvalis::simd {

// The hot loops come in three builds: one for any x86-64 (SSE2), one for AVX2 (with
// FMA) and one for AVX-512 (F, VL, BW, DQ). All give the same bits, since IEEE
// addition, subtraction, multiplication and conversion round alike in every
// instruction set. A fused multiply-add rounds once where a multiplication and an
// addition round twice, so it is used only where the product is a double times a
// power of two, which is exact for every value a phase meets (they are floats, or
// sums of a few, far from the doubles' underflow): there the two give the same bits.
//
// One build serves the whole process. It is chosen once, at the first call of a
// phase: the highest the processor runs, or a lower one named by the environment
// variable ORVALIS_CODE_PATH (baseline, avx2 or avx512). Each phase keeps its
// kernels in a PerBuild table and calls the one for the chosen build.
enum class Build { Baseline, Avx2, Avx512 };

inline constexpr Build AllBuilds[] = {Build::Baseline, Build::Avx2, Build::Avx512};

// "baseline", "avx2" or "avx512": the names ORVALIS_CODE_PATH takes.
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

// One kernel per build, picked by the build in use. A phase that has no kernel of
// its own for a build names a lower build's kernel there. Where only the SSE2 build
// exists, a table may leave the other two out: they are never called.
template <typename Kernel>
struct PerBuild {
    Kernel baseline;
#if ORVALIS_WIDE_BUILDS
    Kernel avx2;
    Kernel avx512;
#else
    Kernel avx2 = nullptr;
    Kernel avx512 = nullptr;
#endif

    Kernel chosen() const {
#if !ORVALIS_WIDE_BUILDS
        return baseline;
#else
        switch (activeBuild()) {
            case Build::Avx512:
                return avx512;
            case Build::Avx2:
                return avx2;
            case Build::Baseline:
                break;
        }
        return baseline;
#endif
    }
};

}  // namespace orvalis::simd

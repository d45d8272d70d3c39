// Compiles one source of kernels once per build. Define ORVALIS_KERNELS as the
// kernels' header, then include this file at file scope, after every other include:
//
//     #define ORVALIS_KERNELS "map/river_counts_kernels.h"
//     #include "simd/foreach_build.h"
//
// The kernels land in orvalis::simd::baseline, ::avx2 and ::avx512, each compiled
// for its own instruction set and written against that build's vector operations
// (simd/ops_*.h), which share one set of names. ORVALIS_BUILD names the build being
// compiled, ORVALIS_BASELINE, ORVALIS_AVX2 or ORVALIS_AVX512: a kernel that needs
// instructions only some builds have is compiled only where ORVALIS_BUILD has them.
// Which kernel a build runs is for the phase's PerBuild table to say, not for the
// kernels' header.
//
// The instruction set is chosen by GCC's target pragma rather than by compiler
// flags on separate files, so that nothing outside the three namespaces (the
// standard library's inline functions above all) is ever compiled for a higher
// build than the processor may run.
//
// No include guard: a file includes this once for each source of kernels.

#ifndef ORVALIS_KERNELS
#error "define ORVALIS_KERNELS before including simd/foreach_build.h"
#endif

#include <array>
#include <cstdint>
#include <cstring>

#include "simd/intrinsics.h"

#define ORVALIS_BASELINE 0
#define ORVALIS_AVX2 1
#define ORVALIS_AVX512 2

#define ORVALIS_BUILD ORVALIS_BASELINE
#define ORVALIS_BUILD_NAMESPACE baseline
#define ORVALIS_BUILD_OPS "simd/ops_baseline.h"
#define ORVALIS_BUILD_TARGET
#include "simd/build_pass.h"

#if ORVALIS_WIDE_BUILDS

#define ORVALIS_BUILD ORVALIS_AVX2
#define ORVALIS_BUILD_NAMESPACE avx2
#define ORVALIS_BUILD_OPS "simd/ops_avx2.h"
#define ORVALIS_BUILD_TARGET _Pragma("GCC target(\"avx2,fma\")")
#include "simd/build_pass.h"

#define ORVALIS_BUILD ORVALIS_AVX512
#define ORVALIS_BUILD_NAMESPACE avx512
#define ORVALIS_BUILD_OPS "simd/ops_avx512.h"
#define ORVALIS_BUILD_TARGET _Pragma("GCC target(\"avx512f,avx512vl,avx512bw,avx512dq,avx2,fma\")")
#include "simd/build_pass.h"

#else

// Only the SSE2 build exists: the other builds' names stand for its kernels, so that
// a phase's table of kernels reads the same everywhere.
namespace orvalis::simd {
namespace avx2 = baseline;
namespace avx512 = baseline;
}  // namespace orvalis::simd

#endif

#undef ORVALIS_KERNELS

// Compiles one source of kernels once per build. Define ORVALIS_KERNELS as the
// kernels' header, then include this file at file scope, after every other include:
//
//     #define ORVALIS_KERNELS "map/river_counts_kernels.h"
//     #include "simd/foreach_build.h"
//
// The kernels land in one namespace per build of the architecture's list
// (simd/builds.h): orvalis::simd::baseline, ::avx2 and ::avx512 on x86-64,
// orvalis::simd::neon on AArch64. Each is compiled for its own instruction set and
// written against that build's vector operations (simd/ops_*.h), which share one
// set of names. ORVALIS_BUILD names the build being compiled (ORVALIS_BASELINE,
// ORVALIS_AVX2, ORVALIS_AVX512 or ORVALIS_NEON), and ORVALIS_WIDE_VECTORS is 1 where
// its vectors hold 256 bits or more and 0 for the 128-bit builds: a kernel that
// needs instructions only some builds have, or that is faster in another form on
// some, is compiled in that form only there. The phase's table,
// ORVALIS_EXPORT(Table, kernel), takes `kernel` from every build's namespace; a
// build that runs another build's kernel names it in its own
// (`using avx2::findPeaks;`).
//
// The instruction set is given by the target attribute on every function of a
// build's pass (ORVALIS_BEGIN_TARGET) rather than by compiler flags on separate
// files, so that nothing outside the builds' namespaces (the standard library's
// inline functions above all) is ever compiled for a higher build than the
// processor may run.
//
// No include guard: a file includes this once for each source of kernels.

#ifndef ORVALIS_KERNELS
#error "define ORVALIS_KERNELS before including simd/foreach_build.h"
#endif

#include <array>
#include <cstdint>
#include <cstring>

#include "simd/intrinsics.h"

#if ORVALIS_BUILD_COUNT > 4
#error "simd/foreach_build.h compiles four builds at most: add passes below"
#endif

#define ORVALIS_PASS 0
#include "simd/build_pass.h"
#define ORVALIS_PASS 1
#include "simd/build_pass.h"
#define ORVALIS_PASS 2
#include "simd/build_pass.h"
#define ORVALIS_PASS 3
#include "simd/build_pass.h"

#undef ORVALIS_KERNELS

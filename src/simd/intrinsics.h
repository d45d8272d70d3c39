#pragma once

// The vector intrinsics, for every file with SIMD code.

#include "simd/dispatch.h"

#if !ORVALIS_WIDE_BUILDS

// The SSE2 intrinsics, which Emscripten carries out in WebAssembly SIMD, and
// WebAssembly's own for the few that it carries out in scalar code.
#include <emmintrin.h>
#include <wasm_simd128.h>

#else

// The x86 vector intrinsics. GCC 12's AVX-512
// headers start some results from a deliberately undefined value, which its own
// -W(maybe-)uninitialized then reports inside the header wherever such an intrinsic is
// inlined; the warning is silenced for the header's own lines only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

// The AVX2 and AVX-512 builds' functions: the subsets that simd::runs checks for.
// Every processor with AVX2 so far also has FMA, which the AVX2 smoothing uses
// where a product is exact (see simd/dispatch.h).
#define ORVALIS_TARGET_AVX2 __attribute__((target("avx2,fma")))
#define ORVALIS_TARGET_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx2,fma")))

#endif

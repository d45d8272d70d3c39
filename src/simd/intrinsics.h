#pragma once

// The vector intrinsics of the architecture compiled for, for every file with SIMD
// code.

#include "simd/builds.h"

#if ORVALIS_ARCH == ORVALIS_WASM

// The SSE2 intrinsics, which Emscripten carries out in WebAssembly SIMD, and
// WebAssembly's own for the few that it carries out in scalar code.
#include <emmintrin.h>
#include <wasm_simd128.h>

#elif ORVALIS_ARCH == ORVALIS_X86_64

// The x86 vector intrinsics. GCC 12's AVX-512
// headers start some results from a deliberately undefined value, which its own
// -W(maybe-)uninitialized then reports inside the header wherever such an intrinsic is
// inlined; the warning is silenced for the header's own lines only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

// The AVX-512 build's target, for a single function outside the builds' passes.
#define ORVALIS_TARGET_AVX512 __attribute__((target(ORVALIS_AVX512_TARGET)))

#elif ORVALIS_ARCH == ORVALIS_AARCH64

#include <arm_neon.h>

#endif

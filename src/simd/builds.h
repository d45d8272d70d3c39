#pragma once

// The builds of the fast code, as data: one list per architecture, from which the
// dispatch (simd/dispatch.h), the kernels' passes (simd/foreach_build.h), the
// PerBuild tables (ORVALIS_EXPORT), the tests' and the benchmarks' runs are all made.
// Adding a build is one entry here and its ops header (docs/layout.md).
//
// ORVALIS_BUILDS(X, arg) calls X(arg, id, Enumerator, name, ops, test, target) for each
// build of the architecture compiled for, lowest first:
// - id: the build's number for the preprocessor, for a kernel that compiles code
//   only on some builds (`#if ORVALIS_BUILD == ORVALIS_AVX512`);
// - Enumerator: its `Build` value;
// - name: the name of its namespace in orvalis::simd, and the one ORVALIS_CODE_PATH
//   takes;
// - ops: its header of vector operations (simd/ops_*.h);
// - test: whether the processor runs it, an expression in ORVALIS_CPU_HAS("feature"),
//   true where every processor of the architecture does;
// - target: the compiler's target string of its functions (the `target` attribute of
//   GCC and clang), or nothing for the architecture's own.
// A build runs only where every build before it in its list runs too, and a process
// takes the last one that its processor runs.

// Every build's number, unique across the architectures.
#define ORVALIS_BASELINE 1
#define ORVALIS_AVX2 2
#define ORVALIS_AVX512 3
#define ORVALIS_NEON 4

// The x86 builds' targets. Every processor with AVX2 so far also has FMA, which the
// AVX2 smoothing uses where a product is exact (see simd/dispatch.h).
#define ORVALIS_AVX2_TARGET "avx2,fma"
#define ORVALIS_AVX512_TARGET "avx512f,avx512vl,avx512bw,avx512dq,avx2,fma"

// The architecture compiled for, one of ORVALIS_X86_64, ORVALIS_AARCH64 and ORVALIS_WASM.
#define ORVALIS_X86_64 1
#define ORVALIS_AARCH64 2
#define ORVALIS_WASM 3

#if defined(__EMSCRIPTEN__)

// WebAssembly, compiled with -msimd128 -msse2: Emscripten carries out the SSE2
// intrinsics in WebAssembly SIMD, and there is neither a wider vector nor a way to ask
// what the processor runs.
#define ORVALIS_ARCH ORVALIS_WASM
#define ORVALIS_BUILDS(X, arg) \
    X(arg, ORVALIS_BASELINE, Baseline, baseline, "simd/ops_baseline.h", true, )

#elif defined(__x86_64__)

// SSE2, which every x86-64 runs; AVX2 with FMA; AVX-512 F, VL, BW and DQ.
#define ORVALIS_ARCH ORVALIS_X86_64
#define ORVALIS_BUILDS(X, arg)                                                            \
    X(arg, ORVALIS_BASELINE, Baseline, baseline, "simd/ops_baseline.h", true, )           \
    X(arg, ORVALIS_AVX2, Avx2, avx2, "simd/ops_avx2.h",                                   \
      ORVALIS_CPU_HAS("avx2") && ORVALIS_CPU_HAS("fma"), ORVALIS_AVX2_TARGET)             \
    X(arg, ORVALIS_AVX512, Avx512, avx512, "simd/ops_avx512.h",                           \
      ORVALIS_CPU_HAS("avx2") && ORVALIS_CPU_HAS("fma") && ORVALIS_CPU_HAS("avx512f") &&  \
          ORVALIS_CPU_HAS("avx512vl") && ORVALIS_CPU_HAS("avx512bw") &&                   \
          ORVALIS_CPU_HAS("avx512dq"),                                                    \
      ORVALIS_AVX512_TARGET)

#elif defined(__aarch64__)

// Advanced SIMD (NEON), which every AArch64 processor runs.
#define ORVALIS_ARCH ORVALIS_AARCH64
#define ORVALIS_BUILDS(X, arg) X(arg, ORVALIS_NEON, Neon, neon, "simd/ops_neon.h", true, )

#else
#error "Orvalis has builds for x86-64, AArch64 and WebAssembly only (see simd/builds.h)"
#endif

#define ORVALIS_CPU_HAS(feature) __builtin_cpu_supports(feature)

// How many builds the list holds, for the preprocessor.
#define ORVALIS_COUNT_ONE_(...) +1
#define ORVALIS_BUILD_COUNT (0 ORVALIS_BUILDS(ORVALIS_COUNT_ONE_, ))

// The fields of the list's build number `index` (0 for the first), as the kernels'
// passes take them: ORVALIS_BUILD_FIELD(index, ORVALIS_FIELD_OPS_).
#define ORVALIS_AS_TUPLE_(arg, ...) (__VA_ARGS__),
#define ORVALIS_PICK_(index, ...) ORVALIS_PICK_EXPANDED_(index, __VA_ARGS__)
#define ORVALIS_PICK_EXPANDED_(index, ...) ORVALIS_PICK_##index##_(__VA_ARGS__)
#define ORVALIS_PICK_0_(a, ...) a
#define ORVALIS_PICK_1_(a, b, ...) b
#define ORVALIS_PICK_2_(a, b, c, ...) c
#define ORVALIS_PICK_3_(a, b, c, d, ...) d
#define ORVALIS_APPLY_(field, tuple) field tuple
#define ORVALIS_BUILD_FIELD(index, field) \
    ORVALIS_APPLY_(field, ORVALIS_PICK_(index, ORVALIS_BUILDS(ORVALIS_AS_TUPLE_, ) ~))
#define ORVALIS_FIELD_ID_(id, enumerator, name, ops, test, ...) id
#define ORVALIS_FIELD_NAME_(id, enumerator, name, ops, test, ...) name
#define ORVALIS_FIELD_OPS_(id, enumerator, name, ops, test, ...) ops
#define ORVALIS_FIELD_TARGET_(id, enumerator, name, ops, test, ...) __VA_ARGS__

// The target of a build's functions, from ORVALIS_BEGIN_TARGET(target) to
// ORVALIS_END_TARGET(target): the `target` attribute given to every function in
// between, which clang does through its attribute pragma and GCC through its target
// pragma. Nothing for an empty target.
#define ORVALIS_PRAGMA_(...) _Pragma(#__VA_ARGS__)
// The argument is expanded before the test for an empty target.
#define ORVALIS_BEGIN_TARGET(...) ORVALIS_BEGIN_TARGET_(__VA_ARGS__)
#define ORVALIS_END_TARGET(...) ORVALIS_END_TARGET_(__VA_ARGS__)
#if defined(__clang__)
#define ORVALIS_BEGIN_TARGET_(...) \
    __VA_OPT__(ORVALIS_PRAGMA_(      \
        clang attribute push(__attribute__((target(__VA_ARGS__))), apply_to = function)))
#define ORVALIS_END_TARGET_(...) __VA_OPT__(ORVALIS_PRAGMA_(clang attribute pop))
#else
#define ORVALIS_BEGIN_TARGET_(...) \
    __VA_OPT__(ORVALIS_PRAGMA_(GCC push_options) ORVALIS_PRAGMA_(GCC target(__VA_ARGS__)))
#define ORVALIS_END_TARGET_(...) __VA_OPT__(ORVALIS_PRAGMA_(GCC pop_options))
#endif

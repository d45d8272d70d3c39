#pragma once

namespace orvalis {

// The hot loops come in up to three builds: one for any x86-64 (SSE2), one for
// AVX2 and, for some of them, one for AVX-512, picked at run time. All give the
// same bits, since IEEE addition, subtraction, multiplication and conversion round
// alike in every instruction set; no fused multiply-add is used anywhere.
enum class CodePath { Baseline, Avx2, Avx512 };

namespace detail {
inline CodePath& highestAllowed() {
    static CodePath highest = CodePath::Avx512;
    return highest;
}
}  // namespace detail

// True when this processor runs AVX2.
inline bool avx2Supported() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

// True when this processor runs the AVX-512 subsets the AVX-512 build uses.
inline bool avx512Supported() {
    static const bool supported = avx2Supported() && __builtin_cpu_supports("avx512f") &&
                                  __builtin_cpu_supports("avx512vl") &&
                                  __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512dq");
    return supported;
}

// True when this processor can run the given build.
inline bool codePathSupported(CodePath path) {
    switch (path) {
        case CodePath::Baseline:
            return true;
        case CodePath::Avx2:
            return avx2Supported();
        case CodePath::Avx512:
            return avx512Supported();
    }
    return false;
}

// Holds every later call to builds no higher than `highest` (CodePath::Avx512, the
// default, allows them all), so that tests and benchmarks can run each build on a
// processor that has a higher one.
inline void limitCodePath(CodePath highest) {
    detail::highestAllowed() = highest;
}

// Whether the AVX2 build, or a higher one, is to be used now.
inline bool useAvx2() {
    return avx2Supported() && detail::highestAllowed() >= CodePath::Avx2;
}

// Whether the AVX-512 build is to be used now, where a phase has one.
inline bool useAvx512() {
    return avx512Supported() && detail::highestAllowed() >= CodePath::Avx512;
}

}  // namespace orvalis

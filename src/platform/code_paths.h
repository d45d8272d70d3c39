#pragma once

namespace orvalis {

// The hot loops come in two builds: one for any x86-64 (SSE2) and one for AVX2,
// picked at run time. Both give the same bits, since IEEE addition, subtraction,
// multiplication and conversion round alike in either instruction set; no fused
// multiply-add is used anywhere.

namespace detail {
inline bool& baselineOnly() {
    static bool forced = false;
    return forced;
}
}  // namespace detail

// True when this processor runs AVX2.
inline bool avx2Supported() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

// Makes every later call take the SSE2 build (or the faster one again), so that
// tests can check both builds on a machine that has AVX2.
inline void useBaselineCodeOnly(bool baseline) {
    detail::baselineOnly() = baseline;
}

// Whether the AVX2 build is to be used now.
inline bool useAvx2() {
    return avx2Supported() && !detail::baselineOnly();
}

}  // namespace orvalis

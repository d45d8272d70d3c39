// One pass of simd/foreach_build.h: the kernels of ORVALIS_KERNELS in the namespace
// of one build, under its target, against its vector operations. No include guard.

#if ORVALIS_WIDE_BUILDS
#pragma GCC push_options
#endif
ORVALIS_BUILD_TARGET
namespace orvalis::simd::ORVALIS_BUILD_NAMESPACE {
#include ORVALIS_BUILD_OPS
#include ORVALIS_KERNELS
}  // namespace orvalis::simd::ORVALIS_BUILD_NAMESPACE
#if ORVALIS_WIDE_BUILDS
#pragma GCC pop_options
#endif

#undef ORVALIS_BUILD
#undef ORVALIS_BUILD_NAMESPACE
#undef ORVALIS_BUILD_OPS
#undef ORVALIS_BUILD_TARGET

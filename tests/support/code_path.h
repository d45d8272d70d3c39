#pragma once

#include <gtest/gtest.h>

#include "platform/code_paths.h"

namespace orvalis::testing {

// Tests of the fast code run on each of its builds: the SSE2 one that any x86-64
// runs, the AVX2 one and the AVX-512 one, where the processor has them.
inline const char* pathName(CodePath path) {
    switch (path) {
        case CodePath::Baseline:
            return "baseline";
        case CodePath::Avx2:
            return "avx2";
        case CodePath::Avx512:
            return "avx512";
    }
    return "unknown";
}

inline const auto CodePaths =
    ::testing::Values(CodePath::Baseline, CodePath::Avx2, CodePath::Avx512);

// Holds the fast code to one build for the life of a test.
class OnCodePath {
public:
    explicit OnCodePath(CodePath path) { limitCodePath(path); }
    ~OnCodePath() { limitCodePath(CodePath::Avx512); }
    OnCodePath(const OnCodePath&) = delete;
    OnCodePath& operator=(const OnCodePath&) = delete;
};

}  // namespace orvalis::testing

// Skips the test where the processor lacks the build, and holds the code to it
// otherwise.
#define ORVALIS_ON_CODE_PATH(path)                                                             \
    if (!::orvalis::codePathSupported(path)) {                                                 \
        GTEST_SKIP() << "this processor cannot run the " << ::orvalis::testing::pathName(path) \
                     << " build";                                                              \
    }                                                                                          \
    const ::orvalis::testing::OnCodePath onCodePath(path)

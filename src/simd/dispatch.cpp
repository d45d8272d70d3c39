#include "simd/dispatch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvalis::simd {

namespace {

Build highestRun() {
#if !ORVALIS_WIDE_BUILDS
    return Build::Baseline;
#else
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq")) {
        return Build::Avx512;
    }
    if (avx2) {
        return Build::Avx2;
    }
    return Build::Baseline;
#endif
}

Build highest() {
    static const Build build = highestRun();
    return build;
}

// A name the variable cannot take is reported on stderr and otherwise ignored, so
// that a typing error never stops a program that runs well without the variable.
Build buildAtStart() {
    std::string note;
    const Build build = startingBuild(std::getenv("ORVALIS_CODE_PATH"), highest(), note);
    if (!note.empty()) {
        std::fprintf(stderr, "%s\n", note.c_str());
    }
    return build;
}

std::atomic<Build>& inUse() {
    static std::atomic<Build> build{buildAtStart()};
    return build;
}

}  // namespace

const char* buildName(Build build) {
    switch (build) {
        case Build::Baseline:
            return "baseline";
        case Build::Avx2:
            return "avx2";
        case Build::Avx512:
            return "avx512";
    }
    return "unknown";
}

std::optional<Build> buildNamed(std::string_view name) {
    for (const Build build : AllBuilds) {
        if (name == buildName(build)) {
            return build;
        }
    }
    return std::nullopt;
}

Build startingBuild(const char* wanted, Build highest, std::string& note) {
    if (wanted == nullptr || *wanted == '\0') {
        return highest;
    }
    const std::optional<Build> named = buildNamed(wanted);
    if (!named) {
        note = std::string("ORVALIS_CODE_PATH=") + wanted +
               " is not baseline, avx2 or avx512; using " + buildName(highest);
        return highest;
    }
    return *named < highest ? *named : highest;
}

bool runs(Build build) {
    return build <= highest();
}

Build activeBuild() {
    return inUse().load(std::memory_order_relaxed);
}

Build holdTo(Build build) {
    return inUse().exchange(build < highest() ? build : highest(), std::memory_order_relaxed);
}

}  // namespace orvalis::simd

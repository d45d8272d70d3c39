#include "simd/dispatch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvalis::simd {

namespace {

// Whether the processor runs each build, in the order of the list.
std::array<bool, BuildCount> runnable() {
#if ORVALIS_ARCH == ORVALIS_X86_64
    __builtin_cpu_init();
#endif
#define ORVALIS_TEST_(arg, id, enumerator, name, ops, test, ...) static_cast<bool>(test),
    return {ORVALIS_BUILDS(ORVALIS_TEST_, )};
#undef ORVALIS_TEST_
}

// The last build of the list that the processor runs; the first runs everywhere.
Build highestRun() {
    const std::array<bool, BuildCount> runs = runnable();
    Build highest = AllBuilds.front();
    for (std::size_t i = 1; i < BuildCount; ++i) {
        if (runs[i]) {
            highest = AllBuilds[i];
        }
    }
    return highest;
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

// "baseline, avx2 or avx512": the names a note lists.
std::string namesInWords() {
    std::string names;
    for (std::size_t i = 0; i < BuildCount; ++i) {
        if (i > 0) {
            names += i + 1 == BuildCount ? " or " : ", ";
        }
        names += buildName(AllBuilds[i]);
    }
    return names;
}

}  // namespace

const char* buildName(Build build) {
#define ORVALIS_NAME_(arg, id, enumerator, name, ...) #name,
    static constexpr std::array<const char*, BuildCount> Names{ORVALIS_BUILDS(ORVALIS_NAME_, )};
#undef ORVALIS_NAME_
    const auto index = static_cast<std::size_t>(build);
    return index < BuildCount ? Names[index] : "unknown";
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
        note = std::string("ORVALIS_CODE_PATH=") + wanted + " is not " + namesInWords() +
               "; using " + buildName(highest);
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

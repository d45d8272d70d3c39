#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan (and the browser
# page with Emscripten, without them), runs every test through ctest (the window tests
# on an Xvfb X server, the page's in node and headless Chromium), builds the threaded
# parts with ThreadSanitizer and runs their tests, builds and tests the whole suite
# again with clang, builds the core, the tool and the core's tests for 64-bit Arm and
# runs them under emulation (scripts/cross.sh), then builds the .deb, checks it and
# runs the tool's address space rows on its build.
# ORVALIS_JOBS sets how many jobs build at once (default: one per core).
set -euo pipefail
[[ ${1-} == --help ]] && { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0; }
cd "$(dirname "$0")/.."

scripts/setup.sh test

build=build/test
echo "test: configuring $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DORVALIS_SANITIZE=ON -DORVALIS_WERROR=ON \
    -DORVALIS_BUILD_BENCH=ON -DORVALIS_BUILD_WEB=ON >/dev/null
echo "test: building"
cmake --build "$build" -j "${ORVALIS_JOBS:-$(nproc)}"
echo "test: running the tests"
(
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build" --output-on-failure -j "${ORVALIS_JOBS:-$(nproc)}"
)
# The threaded parts once more with ThreadSanitizer: the batch runner's tests and the
# tool on several threads, stopped while they are busy. Only their targets are built,
# in a folder of their own.
tsan=build/tsan
echo "test: building the threaded parts with ThreadSanitizer in $tsan"
cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIS_TSAN=ON -DORVALIS_WERROR=ON \
    -DORVALIS_BUILD_BENCH=OFF -DORVALIS_BUILD_WEB=OFF -DORVALIS_BUILD_PYTHON=OFF >/dev/null
cmake --build "$tsan" -j "${ORVALIS_JOBS:-$(nproc)}" --target batch_test cli_jobs_test
echo "test: running them under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir "$tsan" --output-on-failure -j "${ORVALIS_JOBS:-$(nproc)}" -R '^(batch|cli_jobs)'
clang_build=build/test-clang
echo "test: configuring $clang_build (clang 16)"
cmake -S . -B "$clang_build" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=Release \
    -DORVALIS_WERROR=ON -DORVALIS_BUILD_BENCH=OFF -DORVALIS_BUILD_WEB=OFF >/dev/null
echo "test: building with clang"
cmake --build "$clang_build" -j "${ORVALIS_JOBS:-$(nproc)}"
# Every test but the window's Qt Test cases, which the build above runs on Xvfb: they
# check what the window does, the same from either compiler, and a second run of them
# beside this one's load only adds the chance of a slow X server.
echo "test: running the tests of the clang build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$clang_build" --output-on-failure \
    -j "${ORVALIS_JOBS:-$(nproc)}" -E '^gui\.'

echo "test: the cross build for aarch64, against the clang build's tool"
ORVALIS_HOST_CLI=$clang_build/src/cli/orvalis-cli scripts/cross.sh aarch64

echo "test: checking the package"
scripts/check-package.sh
# A sanitizer's shadow memory needs an unlimited address space, so the tool's rows under
# an address space limit run the package's build of it, which has none.
echo "test: the packaged tool under address space limits"
(
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ORVALIS_PLAIN_CLI="$PWD/build/package/src/cli/orvalis-cli" \
        ctest --test-dir "$build" --output-on-failure -j "${ORVALIS_JOBS:-$(nproc)}" -R '^cli/CliHeld'
)

#!/usr/bin/env bash
# Builds Orvalis for another architecture on this x86-64 Debian machine and runs its
# tests under emulation.
#   cross.sh aarch64   installs what the cross build needs (scripts/setup.sh cross),
#                      builds the core, the tool and the core's tests into build/aarch64/
#                      (the tool at build/aarch64/src/cli/orvalis-cli), and runs the
#                      tests under qemu-aarch64 with the arm64 libraries: the core's
#                      tests on the NEON build, and the tool's files, which must be the
#                      same bytes as this machine's tool writes
#   cross.sh --help    this text
#   ORVALIS_HOST_CLI   this machine's tool to compare with (default: one built into
#                      build/host/)
#   ORVALIS_JOBS       how many jobs build at once (default: one per core)
set -euo pipefail
[[ ${1-} == --help ]] && { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0; }
cd "$(dirname "$0")/.."

if [[ ${1-} != aarch64 || $# -ne 1 ]]; then
    echo "usage: scripts/cross.sh aarch64" >&2
    exit 2
fi
jobs=${ORVALIS_JOBS:-$(nproc)}

bash scripts/setup.sh cross

# OpenEXR's arm64 development package cannot stand beside the amd64 one (it is not
# multiarch), so it goes, with its libraries, into a folder of its own that the build
# searches first; the programs load the same libraries from the multiarch folder.
sysroot=$PWD/build/aarch64-sysroot
exr_packages=(libopenexr-dev:arm64 libopenexr-3-1-30:arm64)
exr_version=$(apt-cache policy libopenexr-dev:arm64 | sed -n 's/^ *Candidate: //p')
if [[ $(cat "$sysroot/version" 2>/dev/null) != "$exr_version" ]]; then
    echo "cross: unpacking ${exr_packages[*]} $exr_version into $sysroot"
    rm -rf "$sysroot"
    mkdir -p "$sysroot/debs"
    (cd "$sysroot/debs" && apt-get download -qq "${exr_packages[@]}")
    for deb in "$sysroot"/debs/*.deb; do
        dpkg-deb -x "$deb" "$sysroot"
    done
    echo "$exr_version" >"$sysroot/version"
fi

host_cli=${ORVALIS_HOST_CLI:-}
if [[ -z $host_cli ]]; then
    echo "cross: building this machine's tool into build/host"
    cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Release -DORVALIS_TOOL_ONLY=ON \
        -DORVALIS_BUILD_TESTS=OFF >/dev/null
    cmake --build build/host -j "$jobs" --target orvalis-cli >/dev/null
    host_cli=$PWD/build/host/src/cli/orvalis-cli
fi

build=build/aarch64
echo "cross: configuring $build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DORVALIS_TOOL_ONLY=ON -DORVALIS_GDAL=OFF -DORVALIS_WERROR=ON \
    -DCMAKE_PREFIX_PATH="$sysroot/usr" -DORVALIS_HOST_CLI="$(realpath "$host_cli")" >/dev/null
echo "cross: building"
cmake --build "$build" -j "$jobs"
echo "cross: running the tests under qemu-aarch64"
# A death test in the threadsafe style starts its own program again, which the kernel
# runs only where qemu is registered for arm64 programs (binfmt_misc).
skip=()
if [[ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]]; then
    skip=(-E 'a_thread_copying_the_cone_while_the_process_exits')
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${skip[@]}"

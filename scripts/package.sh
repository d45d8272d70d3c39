#!/usr/bin/env bash
# Builds the Debian package: a Release build of both programs in build/package with
# Debian's own compiler and linker flags (hardening included), then cpack -G DEB.
# Prints the path of the .deb on its last line.
# ORVALIS_JOBS sets how many jobs build at once (default: one per core).
set -euo pipefail
[[ ${1-} == --help ]] && { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0; }
cd "$(dirname "$0")/.."

scripts/setup.sh package >&2

build=build/package
rm -rf "$build"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
echo "package: configuring $build" >&2
# The package's own prefix, so that each part goes where Debian keeps it below /usr.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DORVALIS_BUILD_TESTS=OFF -DORVALIS_BUILD_BENCH=OFF >/dev/null
echo "package: building" >&2
cmake --build "$build" -j "${ORVALIS_JOBS:-$(nproc)}" >/dev/null
echo "package: cpack -G DEB" >&2
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/orvalis_*_amd64.deb

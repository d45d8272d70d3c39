#!/usr/bin/env bash
# Installs what building and running needs, where missing, builds both programs (the
# window and orvalis-cli) in Release and starts the window.
# ORVALIS_JOBS sets how many jobs build at once (default: one per core).
set -euo pipefail
[[ ${1-} == --help ]] && { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0; }
cd "$(dirname "$0")/.."

scripts/setup.sh run

build=build/release
echo "run: configuring $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVALIS_BUILD_TESTS=OFF \
    -DORVALIS_BUILD_BENCH=OFF >/dev/null
echo "run: building orvalis and orvalis-cli"
cmake --build "$build" -j "${ORVALIS_JOBS:-$(nproc)}"
echo "run: orvalis-cli is $build/src/cli/orvalis-cli"
echo "run: starting the window"
exec "$build/src/ui/orvalis"

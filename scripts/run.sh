#!/usr/bin/env bash
# Installs what is missing, builds the window in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=build/release
echo "run: configuring $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVALIS_BUILD_TESTS=OFF \
    -DORVALIS_BUILD_BENCH=OFF >/dev/null
echo "run: building"
cmake --build "$build" -j "$(nproc)" --target orvalis
echo "run: starting the window"
exec "$build/src/ui/orvalis"

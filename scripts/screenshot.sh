#!/usr/bin/env bash
# Makes docs/screenshot.png again: builds the screenshot program and runs it on an
# Xvfb X server. Needs the packages of `scripts/setup.sh test`.
set -euo pipefail
[[ ${1-} == --help ]] && { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0; }
cd "$(dirname "$0")/.."

build=build/screenshot
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVALIS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${ORVALIS_JOBS:-$(nproc)}" --target orvalis_screenshot >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/docs/screenshot/orvalis_screenshot" docs/screenshot.png
echo "screenshot: docs/screenshot.png"

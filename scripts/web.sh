#!/usr/bin/env bash
# Builds the browser page into build/web/ (index.html, orvalis.js, orvalis.wasm and
# orvalis.webmanifest, all it needs) and prints the address to open it at.
#   web.sh            build, and print the address
#   web.sh --serve    build, then serve build/web/ on 127.0.0.1 until stopped
#   web.sh --help     this text
#   ORVALIS_WEB_PORT  the port to serve on (default 8000)
# A browser loads the page's WebAssembly only over http, so the page is opened from a
# server, not as a file.
set -euo pipefail
cd "$(dirname "$0")/.."

[[ ${1-} == --help ]] && { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0; }

serve=false
case "${1:-}" in
    "") ;;
    --serve) serve=true ;;
    *)
        echo "usage: scripts/web.sh [--serve | --help]" >&2
        exit 2
        ;;
esac

bash scripts/setup.sh web

# Emscripten's own scripts find Debian's acorn only through NODE_PATH where the node
# on PATH is not Debian's own.
for modules in /usr/share/nodejs /usr/lib/nodejs; do
    if [[ -d $modules/acorn ]]; then
        export NODE_PATH=$modules
        break
    fi
done

site=$PWD/build/web
echo "web: building $site"
emcmake cmake -S web -B build/web-build -DCMAKE_BUILD_TYPE=Release -DORVALIS_WEB_DIR="$site" >/dev/null
cmake --build build/web-build -j "${ORVALIS_JOBS:-$(nproc)}" --target orvalis_site >/dev/null

port=${ORVALIS_WEB_PORT:-8000}
address="http://127.0.0.1:$port/index.html"
if ! $serve; then
    echo "web: the page is $site/index.html; serve the folder (web.sh --serve) and open $address"
    exit 0
fi
echo "web: serving $site; open $address (Ctrl+C stops)"
exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"

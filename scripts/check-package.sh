#!/usr/bin/env bash
# Builds the .deb (scripts/package.sh) and checks it: its file list holds both
# programs, the tool's GDAL plug-in, their man pages, the bash completion, every icon
# size, the desktop entry, the AppStream metadata, the licence and the Python module
# with its stubs; its dependencies name the Japanese font, the Qt libraries, python3
# and NumPy, it recommends bash-completion, and apt could install it; the packaged tool
# makes a map and a GeoTIFF, and the packaged module a map in Debian's python3; and
# lintian reports no tag, even at --pedantic.
set -euo pipefail
[[ ${1-} == --help ]] && { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0; }
cd "$(dirname "$0")/.."

deb=$(scripts/package.sh | tail -n 1)
echo "check-package: $deb"

id=io.github.orvalis.Orvalis
expected=(
    ./usr/bin/orvalis
    ./usr/bin/orvalis-cli
    ./usr/share/man/man1/orvalis.1.gz
    ./usr/share/man/man1/orvalis-cli.1.gz
    ./usr/share/bash-completion/completions/orvalis-cli
    "./usr/share/applications/$id.desktop"
    "./usr/share/metainfo/$id.metainfo.xml"
    "./usr/share/icons/hicolor/scalable/apps/$id.svg"
    ./usr/share/doc/orvalis/copyright
    ./usr/share/doc/orvalis/changelog.gz
    "./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/orvalis/orvalis-gdal.so"
)
python_dir=./usr/lib/python3/dist-packages/orvalis
module_suffix=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
for file in __init__.py __init__.pyi py.typed "_orvalis$module_suffix"; do
    expected+=("$python_dir/$file")
done
for size in 16 22 24 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
failures=0
for file in "${expected[@]}"; do
    if ! grep -qxF -- "$file" <<<"$files"; then
        echo "check-package: missing from the package: $file"
        failures=$((failures + 1))
    fi
done

depends=$(dpkg-deb -f "$deb" Depends)
for dependency in fonts-noto-cjk libqt6widgets6 libc6 python3 python3-numpy; do
    if ! grep -qE "(^|, )$dependency( |,|$)" <<<"$depends"; then
        echo "check-package: Depends lacks $dependency: $depends"
        failures=$((failures + 1))
    fi
done

# Without bash-completion nothing loads the completion.
recommends=$(dpkg-deb -f "$deb" Recommends)
if ! grep -qE "(^|, )bash-completion( |,|$)" <<<"$recommends"; then
    echo "check-package: Recommends lacks bash-completion: $recommends"
    failures=$((failures + 1))
fi

# apt can install it: every dependency is a package Debian has.
if ! apt-get install --simulate "./$deb" >/dev/null 2>&1; then
    echo "check-package: apt cannot install $deb:"
    apt-get install --simulate "./$deb" || true
    failures=$((failures + 1))
fi

# The packaged, stripped tool runs and makes a map.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
if ! "$unpacked/usr/bin/orvalis-cli" --seed 7 --out "$unpacked/maps" --quiet ||
    [[ ! -s $unpacked/maps/island-7-0001-color.bmp ]]; then
    echo "check-package: the packaged orvalis-cli made no map"
    failures=$((failures + 1))
fi
# and, through the plug-in it loads from beside itself, a GeoTIFF.
if ! "$unpacked/usr/bin/orvalis-cli" --seed 7 --heights tif --out "$unpacked/gis" --quiet ||
    [[ ! -s $unpacked/gis/island-7-0001-height.tif ]]; then
    echo "check-package: the packaged orvalis-cli made no GeoTIFF"
    failures=$((failures + 1))
fi

# The packaged, stripped module loads in Debian's python3 and writes the tool's files.
if ! PYTHONPATH="$unpacked/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, orvalis
orvalis.make_map(7).save(sys.argv[1])' "$unpacked/python-maps" ||
    ! cmp -s "$unpacked/maps/island-7-0001-color.bmp" "$unpacked/python-maps/island-7-0001-color.bmp"; then
    echo "check-package: the packaged Python module made no map, or not the tool's"
    failures=$((failures + 1))
fi

# Any tag fails the check, even at --pedantic: the package has none.
# lintian exits with 1 on errors and 2 when it could not check at all.
status=0
report=$(lintian --pedantic --info "$deb" 2>/dev/null) || status=$?
if ((status > 1)); then
    echo "check-package: lintian could not check $deb (status $status)"
    exit 1
fi
if grep -qE '^[EWIPX]: ' <<<"$report"; then
    echo "$report"
    echo "check-package: lintian reports tags"
    failures=$((failures + 1))
fi

if ((failures > 0)); then
    exit 1
fi
echo "check-package: the package holds every file, and lintian reports no tag"

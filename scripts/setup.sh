#!/usr/bin/env bash
# Installs the Debian packages that Orvalis needs, where missing.
#   setup.sh run      what building both programs and running them needs
#   setup.sh package  that, and what building the .deb needs
#   setup.sh web      what building the browser page needs (scripts/web.sh)
#   setup.sh cross    what the cross build for 64-bit Arm and its run under emulation need
#                     (scripts/cross.sh): the arm64 libraries beside the machine's own
#   setup.sh test     all of that, and what the tests, benchmarks and package checks need
set -euo pipefail
[[ ${1-} == --help ]] && { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0; }

# Building and running: compilers, Qt, the tools that make the icons and man pages at
# build time, and the libraries the programs link.
run_packages=(
    cmake g++ make pkgconf
    qt6-base-dev libgl-dev         # Qt 6 Core, Gui, Widgets and Test
    fonts-noto-cjk                 # Japanese glyphs for the button captions
    librsvg2-bin                   # rsvg-convert: the icon sizes from the SVG
    help2man                       # the tool's man page from its --help
    libtbb-dev
    libopenexr-dev
    qt6-translations-l10n
    qt6-tools-dev qt6-l10n-tools   # LinguistTools: the window's translations at build time
    pybind11-dev python3-dev       # the Python module, for Debian's python3
    python3-numpy                  # which returns its maps as NumPy arrays
    python3-setuptools python3-wheel  # pip install . and its wheel, offline (setup.py)
    libgdal-dev                    # GDAL, OGR and PROJ: the map's CRS, GeoTIFF and GeoPackage
)

# Building the .deb, on top of the above: Debian's build flags and dpkg-shlibdeps,
# which finds the package's dependencies from the programs' shared libraries.
package_packages=(
    dpkg-dev file
)

# The browser page: Emscripten (with Debian's node and acorn) compiles the core to
# WebAssembly; python3 takes the window's words into the page and serves the folder.
web_packages=(
    cmake make
    emscripten
    python3
)

# The cross build for 64-bit Arm (scripts/cross.sh): Debian's cross toolchain, qemu's
# user-mode emulator, and the libraries the tool and the core's tests link, as arm64
# packages through multiarch. OpenEXR's development package is not multiarch: only its
# libraries are installed, and cross.sh unpacks the package beside the build.
cross_packages=(
    g++-aarch64-linux-gnu
    qemu-user                      # qemu-aarch64
    qt6-base-dev:arm64 libtbb-dev:arm64 zlib1g-dev:arm64 libgtest-dev:arm64
    libimath-dev:arm64 libopenexr-3-1-30:arm64
)

# Testing, on top of all of the above.
test_packages=(
    clang-16                       # the second compiler the suite is built with
    libgtest-dev libgmock-dev      # tests
    libbenchmark-dev               # benchmarks
    xvfb xauth                     # an X server for the window tests
    desktop-file-utils             # desktop-file-validate
    appstream                      # appstreamcli validate
    lintian                        # checks the .deb
    strace                         # which folders the tool syncs
    libtsan2                       # ThreadSanitizer, for the threaded parts' own build
    python3-shapely                # GEOS checks the GeoJSON files
    gdal-bin                       # gdalinfo, ogrinfo and ogr2ogr open the GIS files
    googletest                     # GoogleTest's sources, for the WebAssembly build of a test
    chromium chromium-driver       # the page in a real browser, headless
    python3-selenium               # drives it
    python3-pytest                 # the Python module's tests
    python3-numpy                  # which read the module's arrays
    python3-pil                    # reads the tool's PNG masks back in them
    python3-dask python3-distributed  # the Dask example, on a local cluster
    python3-venv python3-pip       # pip install . into a fresh virtual environment
    python3-build                  # python3 -m build makes the wheel
    python3-joblib                 # maps made in worker processes through joblib
    parallel                       # the docs' GNU parallel example, run as written
)

# Testing where the machine has them; without them the tests that need them are
# skipped and say so.
optional_test_packages=(
    blender                        # the Blender scene script, rendered headless
)

optional=()
case "${1:-test}" in
    run) packages=("${run_packages[@]}") ;;
    package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
    web) packages=("${web_packages[@]}") ;;
    cross) packages=("${cross_packages[@]}") ;;
    test)
        packages=("${run_packages[@]}" "${package_packages[@]}" "${web_packages[@]}"
            "${cross_packages[@]}" "${test_packages[@]}")
        optional=("${optional_test_packages[@]}")
        ;;
    *)
        echo "usage: setup.sh run|package|web|cross|test" >&2
        exit 2
        ;;
esac

# The packages of the list given that are not installed.
missing_of() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$package"
        fi
    done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_optional < <(missing_of "${optional[@]}")

if ((${#missing[@]} == 0 && ${#missing_optional[@]} == 0)); then
    echo "setup: every package is installed"
    exit 0
fi

sudo=()
if ((EUID != 0)); then
    sudo=(sudo)
fi
# Another install may hold dpkg's lock (a second build beside this one): wait for it
# rather than fail.
apt=(apt-get -o DPkg::Lock::Timeout=900)
# The arm64 packages come from the same archive once dpkg takes that architecture.
if [[ " ${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "setup: adding the arm64 architecture"
    "${sudo[@]}" dpkg --add-architecture arm64
fi
"${sudo[@]}" "${apt[@]}" update -qq
if ((${#missing[@]} > 0)); then
    echo "setup: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
for package in "${missing_optional[@]}"; do
    echo "setup: installing $package"
    if ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "$package"; then
        echo "setup: $package cannot be installed here; the tests that need it are skipped"
    fi
done

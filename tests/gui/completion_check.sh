#!/usr/bin/env bash
# Runs orvalis-cli's bash completion the way bash does on Tab, with COMP_WORDS and
# COMP_CWORD set, and compares the offers with the table below.
# Run as: completion_check.sh <completion file>
set -euo pipefail
completion=$(realpath "$1")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/maps" "$scratch/masks"
touch "$scratch/map.txt"
cd "$scratch"

# words on the command line, the last one being completed | the offers, sorted
cases=(
    "orvalis-cli --he|--height-scale --heights --help --help-all"
    "orvalis-cli -|--background --cell-size --contours --count --crs --first --format --geojson --gpkg --height-scale --heights --help --help-all --jobs --json --masks --normal-convention --normals --origin --out --quiet --river-width --scale --seed --size --splat --tiles --version -f -h -j -n -o -q -s -v"
    "orvalis-cli --format |bmp png svg"
    "orvalis-cli --geojson --co|--contours --count"
    "orvalis-cli -f p|png"
    "orvalis-cli --heights |exr pfm png16 r16 tif"
    "orvalis-cli --heights png|png16"
    "orvalis-cli --out ma|maps masks"
    "orvalis-cli -o m|maps masks"
    "orvalis-cli --normal-convention |dx gl"
    "orvalis-cli --splat --normal-convention d|dx"
    "orvalis-cli --tiles |"
    "orvalis-cli --seed |"
    "orvalis-cli --seed 7 --q|--quiet"
    "orvalis-cli --format png --out maps --j|--jobs --json"
    "orvalis-cli map|"
)

failures=0
for row in "${cases[@]}"; do
    words=${row%%|*}
    expected=${row#*|}
    # A trailing space means a new, empty word is being completed.
    read -r -a COMP_WORDS <<<"$words"
    [[ $words == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    # shellcheck source=/dev/null
    source "$completion"
    _orvalis_cli 2>/dev/null
    actual=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ')
    actual=${actual% }
    if [[ $actual != "$expected" ]]; then
        echo "FAIL '$words': offered '$actual', expected '$expected'"
        failures=$((failures + 1))
    fi
done

if ! complete -p orvalis-cli | grep -q -- '-F _orvalis_cli'; then
    echo "FAIL: orvalis-cli is not bound to _orvalis_cli"
    failures=$((failures + 1))
fi
((failures == 0)) && echo "every completion as expected"
exit $((failures > 0))

#!/usr/bin/env bash
# Runs two builds of the tool on the same maps and checks that they write the same
# files, byte for byte: pictures (BMP, PNG), heights (PFM, png16), masks, splat and
# normal maps and GeoJSON, for a few seeds, successive maps and resampled sizes.
#   same_files_check.sh TOOL OTHER_TOOL
# A tool is a command and its first words (an emulator before a program of another
# architecture, for instance), given as one word with spaces.
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: same_files_check.sh TOOL OTHER_TOOL" >&2; exit 2; }
read -r -a tool <<<"$1"
read -r -a other <<<"$2"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

runs=(
    "-s 1 -n 3 --heights pfm --masks --geojson"
    "-s 12345 --first 2 -n 2 -f png --heights pfm --size 513 --masks --geojson"
    "-s 4294967295 -n 2 -f png --heights png16 --size 1000 --masks --splat --normals"
    "-s 7 -n 1 --heights pfm --size 64 --masks"
)
failed=0
for i in "${!runs[@]}"; do
    read -r -a options <<<"${runs[$i]}"
    "${tool[@]}" "${options[@]}" -j 1 -o "$scratch/$i/a" >/dev/null
    "${other[@]}" "${options[@]}" -j 1 -o "$scratch/$i/b" >/dev/null
    files=$(cd "$scratch/$i/a" && find . -type f | sort)
    if [[ -z $files || $files != "$(cd "$scratch/$i/b" && find . -type f | sort)" ]]; then
        echo "orvalis-cli ${runs[$i]}: the two tools wrote different sets of files" >&2
        failed=1
        continue
    fi
    differ=0
    while read -r file; do
        if ! cmp -s "$scratch/$i/a/$file" "$scratch/$i/b/$file"; then
            echo "orvalis-cli ${runs[$i]}: $file differs" >&2
            differ=1
        fi
    done <<<"$files"
    if ((differ)); then
        failed=1
    else
        echo "orvalis-cli ${runs[$i]}: $(wc -l <<<"$files") files the same"
    fi
done
exit "$failed"

#!/usr/bin/python3
"""Draws an island's GeoJSON file (orvalis-cli --geojson --contours) as an SVG picture.

Reads nothing but the GeoJSON, so the picture shows what the file holds: the land
polygons with their lakes, the contours, the rivers and the peaks.
Run as: draw_geojson.py island-7-0001.geojson > drawing.svg
"""

import json
import sys


def path(rings):
    return "".join(
        "M" + "L".join(f"{x:g} {y:g}" for x, y in ring[:-1]) + "Z" for ring in rings
    )


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        collection = json.load(file)
    width = collection["plane"]["width"]
    height = collection["plane"]["height"]
    land, contours, rivers, peaks = [], [], [], []
    for feature in collection["features"]:
        kind = feature["properties"]["kind"]
        coordinates = feature["geometry"]["coordinates"]
        if kind == "land":
            land = [ring for polygon in coordinates for ring in polygon]
        elif kind == "contour":
            contours.append((feature["properties"]["height"], coordinates))
        elif kind == "river":
            rivers.append(coordinates)
        elif kind == "peak":
            peaks.append(coordinates)

    out = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{2 * width}" '
        f'height="{2 * height}" viewBox="0 0 {width} {height}">',
        f'<rect width="{width}" height="{height}" fill="#dceefa"/>',
        f'<path d="{path(land)}" fill="#f2ead3" stroke="#24415c" stroke-width="0.6"/>',
    ]
    for level, rings in contours:
        if level > 0:
            out.append(
                f'<path d="{path(rings)}" fill="none" stroke="#a08a5c" '
                f'stroke-width="{0.15 + 0.05 * level:g}"/>'
            )
        elif level < 0:
            out.append(
                f'<path d="{path(rings)}" fill="none" stroke="#7aa6c8" '
                'stroke-width="0.25" stroke-dasharray="1 1"/>'
            )
    lines = "".join("M" + "L".join(f"{x:g} {y:g}" for x, y in line) for line in rivers)
    out.append(
        f'<path d="{lines}" fill="none" stroke="#2f78c4" stroke-width="0.7" '
        'stroke-linecap="round" stroke-linejoin="round"/>'
    )
    for x, y in peaks:
        out.append(
            f'<path d="M{x:g} {y - 2.2:g}L{x + 2:g} {y + 1.2:g}L{x - 2:g} {y + 1.2:g}Z" '
            'fill="#7a3b1c"/>'
        )
    out.append("</svg>")
    print("\n".join(out))


main()

#!/usr/bin/python3
"""Checks island maps' GeoJSON files with GEOS, through Debian's python3-shapely.

For each file: a FeatureCollection of Features; the land a valid MultiPolygon whose
outer rings turn counter-clockwise and holes clockwise (RFC 7946); every contour ring
closed and simple; every river a LineString of two positions or more, its "cells"
their number, valid to GEOS unless it is a lone cell's two points on one centre;
every peak a valid Point. Prints one line per file and exits 1 at the first fault.
"""

import json
import sys

from shapely.geometry import LinearRing, LineString, Point, shape
from shapely.validation import explain_validity


def fail(path, why):
    print(f"{path}: {why}", file=sys.stderr)
    sys.exit(1)


def check_ring(path, ring, what):
    if len(ring) < 4 or ring[0] != ring[-1]:
        fail(path, f"{what} is not a closed ring of four positions or more")
    linear = LinearRing(ring)
    if not linear.is_valid:
        fail(path, f"{what}: {explain_validity(linear)}")
    return linear


def check(path):
    with open(path, encoding="utf-8") as file:
        collection = json.load(file)
    if collection.get("type") != "FeatureCollection":
        fail(path, "not a FeatureCollection")
    counts = {}
    for number, feature in enumerate(collection["features"]):
        if feature.get("type") != "Feature":
            fail(path, f"feature {number} is not a Feature")
        kind = feature["properties"]["kind"]
        geometry = feature["geometry"]
        counts[kind] = counts.get(kind, 0) + 1
        what = f"{kind} {number}"
        if kind == "land":
            if geometry["type"] != "MultiPolygon":
                fail(path, f"{what} is not a MultiPolygon")
            land = shape(geometry)
            if not land.is_valid:
                fail(path, f"{what}: {explain_validity(land)}")
            for polygon in geometry["coordinates"]:
                outer, *holes = polygon
                if not check_ring(path, outer, what).is_ccw:
                    fail(path, f"{what} has an outer ring turning clockwise")
                for hole in holes:
                    if check_ring(path, hole, what).is_ccw:
                        fail(path, f"{what} has a hole turning counter-clockwise")
        elif kind == "contour":
            if geometry["type"] != "MultiLineString":
                fail(path, f"{what} is not a MultiLineString")
            for ring in geometry["coordinates"]:
                check_ring(path, ring, what)
        elif kind == "river":
            points = geometry["coordinates"]
            if geometry["type"] != "LineString" or len(points) < 2:
                fail(path, f"{what} is not a LineString of two positions or more")
            if feature["properties"]["cells"] != len(points):
                fail(path, f"{what} counts its cells wrong")
            lone = len(points) == 2 and points[0] == points[1]
            if not lone and not LineString(points).is_valid:
                fail(path, f"{what}: {explain_validity(LineString(points))}")
        elif kind == "peak":
            if geometry["type"] != "Point" or not Point(geometry["coordinates"]).is_valid:
                fail(path, f"{what} is not a valid Point")
        else:
            fail(path, f"feature {number} is of an unknown kind {kind}")
    listed = ", ".join(f"{count} {kind}" for kind, count in sorted(counts.items()))
    print(f"{path}: valid, {listed}")


for argument in sys.argv[1:]:
    check(argument)

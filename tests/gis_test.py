"""The tool's files as a GIS opens them, through GDAL's own programs (gdal-bin).

The GeoTIFF's CRS, geotransform and values; the GeoJSON in WGS 84 against the plane's;
the GeoPackage's layers against the GeoJSON; the SVG's groups against the GeoJSON's
features; and the places refused before anything is written.
"""

import hashlib
import json
import math
import os
import struct
import subprocess
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pytest
from shapely.geometry import Point, shape
from shapely.prepared import prep

TOOL = os.environ["ORVALIS_CLI"]
CHECK = Path(__file__).with_name("geojson_check.py")

CRS = "EPSG:32633"
ORIGIN = (500000.0, 4650000.0)
CELL = 30.0
PLACE = ["--crs", CRS, "--origin", "500000,4650000", "--cell-size", "30"]
GRID = 320
STEM = "island-7-0001"


def run_tool(folder, *arguments):
    subprocess.run([TOOL, "--seed", "7", "--quiet", "-o", str(folder), *arguments], check=True)
    return folder


@pytest.fixture(scope="module")
def placed(tmp_path_factory):
    return run_tool(tmp_path_factory.mktemp("placed"), *PLACE, "--heights", "tif", "--gpkg",
                    "--geojson", "--contours", "-f", "svg")


@pytest.fixture(scope="module")
def plane(tmp_path_factory):
    return run_tool(tmp_path_factory.mktemp("plane"), "--heights", "pfm", "--gpkg", "--geojson",
                    "--contours", "-f", "svg")


def read_json(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def gdal_json(*command):
    return json.loads(subprocess.run(command, check=True, capture_output=True).stdout)


def pfm_rows(path):
    """The PFM's samples, row 0 (north) first."""
    data = Path(path).read_bytes()
    header, size_line, scale, body = data.split(b"\n", 3)
    assert header == b"Pf" and float(scale) < 0
    size = int(size_line.split()[0])
    values = struct.unpack(f"<{size * size}f", body)
    rows = [values[row * size:(row + 1) * size] for row in range(size)]
    return list(reversed(rows))


def tif_rows(path, folder):
    """The GeoTIFF's samples row by row from the top, through gdal_translate."""
    raw = folder / (Path(path).stem + ".raw")
    subprocess.run(["gdal_translate", "-q", "-of", "ENVI", str(path), str(raw)], check=True)
    info = gdal_json("gdalinfo", "-json", str(path))
    width, height = info["size"]
    values = struct.unpack(f"<{width * height}f", raw.read_bytes())
    return [values[row * width:(row + 1) * width] for row in range(height)]


def positions(geometry):
    """Every position of a geometry, in order."""
    def walk(value):
        if isinstance(value[0], (int, float)):
            yield value
        else:
            for part in value:
                yield from walk(part)
    return list(walk(geometry["coordinates"]))


def rings(geometry):
    """The rings of a MultiPolygon or the lines of a MultiLineString, in order."""
    if geometry["type"] == "MultiPolygon":
        return [ring for polygon in geometry["coordinates"] for ring in polygon]
    return geometry["coordinates"]


def signed_area(ring):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(ring, ring[1:]))


def in_crs(x, y):
    """A position of the plane, in cells with y south, in the CRS."""
    return ORIGIN[0] + x * CELL, ORIGIN[1] - y * CELL


def reprojected(path, folder, srs, name):
    target = folder / name
    subprocess.run(["ogr2ogr", "-f", "GeoJSON", "-t_srs", srs, str(target), str(path)],
                   check=True)
    return read_json(target)


def metres_apart(a, b):
    """Metres between two nearby longitude and latitude positions."""
    north = (a[1] - b[1]) * 111320
    east = (a[0] - b[0]) * 111320 * math.cos(math.radians(a[1]))
    return math.hypot(north, east)


# The whole export and tiles of it: each raster is placed where its samples are.
@pytest.mark.parametrize("size,tiles", [(320, 1), (513, 1), (513, 2)])
def test_geotiff_has_the_crs_the_geotransform_and_the_pfm_values(tmp_path, size, tiles):
    run_tool(tmp_path, *PLACE, "--heights", "tif", "--size", str(size), "--tiles", str(tiles))
    run_tool(tmp_path, "--heights", "pfm", "--size", str(size))
    whole = pfm_rows(tmp_path / f"{STEM}-height.pfm")
    spacing = CELL * (GRID - 1) / (size - 1)
    side = (size - 1) // tiles + 1
    for ty in range(tiles):
        for tx in range(tiles):
            name = f"{STEM}-height.tif" if tiles == 1 else f"{STEM}-height_x{tx}_y{ty}.tif"
            info = gdal_json("gdalinfo", "-json", str(tmp_path / name))
            assert 'ID["EPSG",32633]' in info["coordinateSystem"]["wkt"]
            assert info["size"] == [side, side]
            assert info["bands"][0]["type"] == "Float32"
            assert info["bands"][0]["block"] == [256, 256]
            assert info["metadata"]["IMAGE_STRUCTURE"]["COMPRESSION"] == "DEFLATE"
            first_column, first_row = tx * (side - 1), ty * (side - 1)
            # The pixel's west edge half a sample before it; sample 0 on a cell's centre.
            expected = [ORIGIN[0] + CELL / 2 + (first_column - 0.5) * spacing, spacing, 0,
                        ORIGIN[1] - CELL / 2 - (first_row - 0.5) * spacing, 0, -spacing]
            assert info["geoTransform"] == pytest.approx(expected, abs=1e-6)
            rows = tif_rows(tmp_path / name, tmp_path)
            assert rows == [whole[first_row + j][first_column:first_column + side]
                            for j in range(side)]
    if size == GRID:
        assert info["geoTransform"] == [ORIGIN[0], CELL, 0, ORIGIN[1], 0, -CELL]


def test_geotiff_without_crs_is_the_plane_in_cells_north_up(tmp_path):
    run_tool(tmp_path, "--heights", "tif")
    info = gdal_json("gdalinfo", "-json", str(tmp_path / f"{STEM}-height.tif"))
    assert "Orvalis map plane" in info["coordinateSystem"]["wkt"]
    assert info["geoTransform"] == [0, 1, 0, GRID, 0, -1]


def test_geojson_positions_lie_where_the_plane_puts_them(placed, plane, tmp_path):
    world = read_json(placed / f"{STEM}.geojson")
    flat = read_json(plane / f"{STEM}.geojson")
    assert world["place"] == {"crs": CRS, "origin": list(ORIGIN), "cellSize": CELL,
                              "originCorner": "the north-west corner of the grid"}
    assert "plane" not in world and "plane" in flat
    west, south, east, north = world["bbox"]
    assert 14.9 < west < east < 15.2 and 41.9 < south < north < 42.1
    # Back in the CRS, every position is the plane's within a centimetre.
    local = reprojected(placed / f"{STEM}.geojson", tmp_path, CRS, "utm.geojson")
    assert len(local["features"]) == len(flat["features"])
    for there, here in zip(local["features"], flat["features"]):
        assert there["properties"] == here["properties"]
        # Rings run the other way round on the earth, whose y is north.
        back = positions(there["geometry"])
        if here["geometry"]["type"] in ("MultiPolygon", "MultiLineString"):
            back = [p for ring in rings(there["geometry"]) for p in reversed(ring)]
        expected = [in_crs(*p) for p in positions(here["geometry"])]
        assert len(back) == len(expected)
        for (x, y), (ex, ey) in zip(back, expected):
            assert math.hypot(x - ex, y - ey) < 0.01


def test_geojson_without_crs_stays_in_the_plane_byte_for_byte(plane):
    # The digest of the file as it was before maps could be placed in the world.
    digest = hashlib.sha256((plane / f"{STEM}.geojson").read_bytes()).hexdigest()
    assert digest == "3f10a2cd5155bb055cc6b82dfe8e61594ec21f44c2624c7b204754f8a14b7fbe"


def test_geojson_goes_to_web_mercator_and_back_within_a_centimetre(placed, tmp_path):
    source = placed / f"{STEM}.geojson"
    mercator = reprojected(source, tmp_path, "EPSG:3857", "mercator.geojson")
    assert mercator["features"]
    back = reprojected(tmp_path / "mercator.geojson", tmp_path, "EPSG:4326", "back.geojson")
    for there, here in zip(back["features"], read_json(source)["features"]):
        for a, b in zip(positions(there["geometry"]), positions(here["geometry"])):
            assert metres_apart(a, b) < 0.01


def test_geojson_rings_wind_as_rfc7946_and_as_in_the_plane(placed, plane):
    subprocess.run(["/usr/bin/python3", str(CHECK), str(placed / f"{STEM}.geojson")], check=True)
    world = read_json(placed / f"{STEM}.geojson")["features"]
    flat = read_json(plane / f"{STEM}.geojson")["features"]
    for there, here in zip(world, flat):
        if here["geometry"]["type"] in ("MultiPolygon", "MultiLineString"):
            # The plane's y runs south: a ring counter-clockwise there is clockwise on
            # its own axes, so the signs of the areas match.
            for a, b in zip(rings(there["geometry"]), rings(here["geometry"])):
                assert (signed_area(a) > 0) == (signed_area(b) > 0)


def test_every_cell_lies_on_the_same_side_of_the_coast_on_the_earth(placed, plane):
    heights = pfm_rows(plane / f"{STEM}-height.pfm")
    centres = [(x + 0.5, y + 0.5) for y in range(GRID) for x in range(GRID)]
    lines = "".join("%.6f %.6f\n" % in_crs(x, y) for x, y in centres)
    placed_out = subprocess.run(
        ["gdaltransform", "-s_srs", CRS, "-t_srs", "EPSG:4326", "-output_xy"], input=lines,
        check=True, capture_output=True, text=True).stdout.split("\n")
    lon_lat = [tuple(map(float, line.split())) for line in placed_out if line]
    assert len(lon_lat) == len(centres)

    def land_of(path):
        return prep(shape(next(f["geometry"] for f in read_json(path)["features"]
                               if f["properties"]["kind"] == "land")))

    world = land_of(placed / f"{STEM}.geojson")
    flat = land_of(plane / f"{STEM}.geojson")
    for (x, y), (lon, lat) in zip(centres, lon_lat):
        on_land = heights[int(y)][int(x)] > 0
        assert flat.contains(Point(x, y)) == on_land, (x, y)
        assert world.contains(Point(lon, lat)) == on_land, (x, y)


@pytest.mark.parametrize("where", ["placed", "plane"])
def test_geopackage_layers_hold_the_geojson_features(where, placed, plane, tmp_path):
    folder = placed if where == "placed" else plane
    package = folder / f"{STEM}.gpkg"
    listing = subprocess.run(["ogrinfo", "-ro", "-q", str(package)], check=True,
                             capture_output=True, text=True).stdout
    layers = [line.split(":")[1].split("(")[0].strip() for line in listing.splitlines()]
    assert layers == ["land", "contours", "rivers", "peaks"]
    features = read_json(folder / f"{STEM}.geojson")["features"]
    for layer, kind in [("land", "land"), ("contours", "contour"), ("rivers", "river"),
                        ("peaks", "peak")]:
        target = tmp_path / f"{layer}.geojson"
        command = ["ogr2ogr", "-f", "GeoJSON", str(target), str(package), layer]
        if where == "placed":
            command[3:3] = ["-t_srs", "EPSG:4326"]
        subprocess.run(command, check=True)
        got = read_json(target)["features"]
        wanted = [f for f in features if f["properties"]["kind"] == kind]
        assert len(got) == len(wanted) > 0
        for a, b in zip(got, wanted):
            assert a["properties"] == b["properties"]
            assert a["geometry"]["type"] == b["geometry"]["type"]
            ours = positions(a["geometry"])
            if where == "placed":
                # The GeoJSON's rings are wound for the earth, as the GeoPackage's are.
                theirs = positions(b["geometry"])
                assert len(ours) == len(theirs)
                assert all(metres_apart(p, q) < 0.01 for p, q in zip(ours, theirs))
            else:
                # The local CRS has y north from the grid's south edge, its rings
                # wound for that, the other way round from the plane's.
                theirs = positions(b["geometry"])
                if b["geometry"]["type"] in ("MultiPolygon", "MultiLineString"):
                    theirs = [p for ring in rings(b["geometry"]) for p in reversed(ring)]
                flipped = [c for x, y in theirs for c in (x, GRID - y)]
                assert [c for p in ours for c in p] == pytest.approx(flipped, abs=1e-9)


def svg_groups(path):
    """The paths of each group with an id, and the counts of their subpaths."""
    namespace = "{http://www.w3.org/2000/svg}"
    root = ElementTree.parse(path).getroot()
    groups = {}
    for group in root.iter(f"{namespace}g"):
        if "id" in group.attrib:
            groups[group.attrib["id"]] = [p.attrib for p in group.iter(f"{namespace}path")]
    return root.find(f"{namespace}title").text, groups


def test_svg_groups_hold_the_geojson_features(plane):
    features = read_json(plane / f"{STEM}.geojson")["features"]
    count = {}
    for feature in features:
        count[feature["properties"]["kind"]] = count.get(feature["properties"]["kind"], 0) + 1
    land = next(f["geometry"] for f in features if f["properties"]["kind"] == "land")
    holes = sum(len(polygon) - 1 for polygon in land["coordinates"])

    def subpaths(path):
        return path["d"].count("M")

    title, mono = svg_groups(plane / f"{STEM}-mono.svg")
    assert title == "Orvalis island, seed 7, map 1: monochrome map"
    assert list(mono) == ["lakes", "land", "rivers", "peaks"]
    assert [subpaths(p) for p in mono["land"]] == [len(rings(land))]
    assert subpaths(mono["lakes"][0]) >= holes
    rivers = [p for p in mono["rivers"] if p.get("id") != "between-rivers"]
    assert len(rivers) == count["river"]
    assert all(subpaths(p) == 1 for p in rivers)
    assert len(mono["peaks"]) == count["peak"]

    title, color = svg_groups(plane / f"{STEM}-color.svg")
    assert title == "Orvalis island, seed 7, map 1: colour map"
    assert list(color) == ["lakes", "sea", "land", "contours", "rivers"]
    assert [subpaths(p) for p in color["land"]] == [len(rings(land))]
    assert len(color["contours"]) == 5
    assert len([p for p in color["rivers"] if p.get("id") != "wide-rivers"]) == count["river"]


# Each refused before anything is written: status 2 and one line that names the option.
@pytest.mark.parametrize("arguments,message", [
    (["--crs", "EPSG:999999", "--origin", "0,0", "--cell-size", "1"],
     "--crs: PROJ does not know 'EPSG:999999'"),
    (["--crs", "/etc/passwd", "--origin", "0,0", "--cell-size", "1"],
     "--crs: PROJ does not know '/etc/passwd'"),
    (["--crs", "EPSG:4978", "--origin", "0,0", "--cell-size", "1"],
     "--crs: 'EPSG:4978' is neither a projected nor a geographic CRS"),
    (["--crs", CRS, "--origin", "nan,4650000", "--cell-size", "30"],
     "--origin must be two finite numbers X,Y, not 'nan,4650000'"),
    (["--crs", CRS, "--origin", "500000", "--cell-size", "30"],
     "--origin must be two finite numbers X,Y, not '500000'"),
    (["--crs", CRS, "--origin", "500000,4650000", "--cell-size", "0"],
     "--cell-size must be a finite number above 0, not '0'"),
    (["--crs", CRS, "--origin", "500000,4650000", "--cell-size", "inf"],
     "--cell-size must be a finite number above 0, not 'inf'"),
    (["--crs", CRS, "--origin", "0,0", "--cell-size", "30"],
     "--origin: the map's point 0, 0 lies outside the area where 'EPSG:32633' is valid "
     "(12°E to 18°E, 0°N to 84°N)"),
    (["--crs", "EPSG:4326", "--origin", "179,89", "--cell-size", "0.1"],
     "--origin: the map's point 211, 89 has no place on the earth in 'EPSG:4326'"),
    (["--crs", CRS], "--crs needs --origin and --cell-size"),
    (["--origin", "1,2"], "--origin places the map in a CRS: give --crs too"),
    (["--cell-size", "2"], "--cell-size places the map in a CRS: give --crs too"),
])
def test_bad_places_are_refused_before_anything_is_written(tmp_path, arguments, message):
    folder = tmp_path / "out"
    done = subprocess.run([TOOL, "--seed", "7", "--heights", "tif", "--gpkg", "--geojson",
                           "-o", str(folder), *arguments], capture_output=True, text=True)
    assert done.returncode == 2
    first = done.stderr.splitlines()[0]
    assert first.startswith("orvalis-cli: " + message), done.stderr
    assert not folder.exists()

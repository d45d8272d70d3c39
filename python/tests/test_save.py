"""Map.save() writes what orvalis-cli writes with the same options."""

import pytest

import orvalis
from conftest import run_cli

# Each row: the tool's options, and save()'s.
OPTIONS = [
    ([], {}),
    (["--format", "png"], {"format": "png"}),
    (["--heights", "png16", "--masks", "--json"], {"heights": "png16", "masks": True, "json": True}),
    (["--heights", "pfm", "--size", "513", "--scale", "3"], {"heights": "pfm", "size": 513, "scale": 3}),
    (["-f", "png", "--heights", "r16", "--json", "--size", "33"], {"format": "png", "heights": "r16", "json": True, "size": 33}),
    (["--heights", "exr", "--masks"], {"heights": "exr", "masks": True}),
    (["-f", "svg", "--geojson", "--contours", "--json"], {"format": "svg", "geojson": True, "contours": True, "json": True}),
    (["--geojson", "--scale", "2"], {"geojson": True, "scale": 2}),
    (["--crs", "EPSG:32633", "--origin", "500000,4650000", "--cell-size", "30", "--heights", "tif",
      "--gpkg", "--geojson", "--contours", "--json", "--size", "65"],
     {"crs": "EPSG:32633", "origin": (500000, 4650000), "cell_size": 30, "heights": "tif",
      "gpkg": True, "geojson": True, "contours": True, "json": True, "size": 65}),
    (["--heights", "tif", "--gpkg"], {"heights": "tif", "gpkg": True}),
]


def contents(folder):
    return {path.name: path.read_bytes() for path in folder.iterdir()}


@pytest.mark.parametrize("tool, keywords", OPTIONS)
def test_save_writes_the_tools_files(tmp_path, tool, keywords):
    run_cli(tmp_path / "tool", "--seed", 4242, "--count", 2, *tool)
    generator = orvalis.Generator(4242)
    names = []
    for _ in range(2):
        names += generator.make().save(tmp_path / "module", **keywords)
    written = contents(tmp_path / "module")
    assert sorted(names) == sorted(written)
    assert written == contents(tmp_path / "tool")


def test_save_takes_str_and_bytes_folders(tmp_path):
    island = orvalis.make_map(5)
    first = island.save(str(tmp_path / "a"))
    second = island.save(bytes(tmp_path / "b"))
    assert first == second == ["island-5-0001-color.bmp", "island-5-0001-mono.bmp"]
    assert contents(tmp_path / "a") == contents(tmp_path / "b")

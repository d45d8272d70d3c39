"""Map.save() writes what orvalis-cli writes with the same options."""

import os
import re
import subprocess

import pytest

import orvalis
from conftest import CLI, run_cli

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
    (
        ["--heights", "r16", "--size", "129", "--tiles", "4", "--masks", "--splat", "--normals",
         "--river-width", "2.5", "--height-scale", "0.25", "--normal-convention", "dx", "--json"],
        {"heights": "r16", "size": 129, "tiles": 4, "masks": True, "splat": True, "normals": True,
         "river_width": 2.5, "height_scale": 0.25, "normal_convention": "dx", "json": True},
    ),
    (["--background", "102030", "--format", "png"], {"background": "102030", "format": "png"}),
    (["--crs", "EPSG:32633", "--origin", "500000,4650000", "--cell-size", "30", "--heights", "tif",
      "--gpkg", "--geojson", "--contours", "--json", "--size", "65"],
     {"crs": "EPSG:32633", "origin": (500000, 4650000), "cell_size": 30, "heights": "tif",
      "gpkg": True, "geojson": True, "contours": True, "json": True, "size": 65}),
    (["--heights", "tif", "--gpkg"], {"heights": "tif", "gpkg": True}),
]


def tool_options():
    """The tool's options for the map's files, from its help: name, value name or None."""
    help_text = subprocess.run([CLI, "--help"], check=True, capture_output=True, text=True).stdout
    options = re.findall(r"^  (?:-\w, )?--([\w-]+)(?: <([^>]+)>)?", help_text, re.MULTILINE)
    # The run's own, and the map's place, whose three keywords come together (test_errors.py).
    own = {"seed", "count", "first", "out", "jobs", "quiet", "help", "version", "crs", "origin",
           "cell-size"}
    return [(name, value or None) for name, value in options if name not in own]


TOOL_OPTIONS = tool_options()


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


# save() takes every option of the map's files that the tool's help lists, by the same
# name with '_' for '-', and says so in its docstring and stubs.
@pytest.mark.parametrize("name, value", TOOL_OPTIONS)
def test_save_takes_every_option_of_the_tools_help(name, value):
    keyword = name.replace("-", "_")
    assert f"\n{keyword}\n" in orvalis.Map.save.__doc__
    stubs = (os.path.dirname(orvalis.__file__) + "/__init__.pyi")
    with open(stubs, encoding="utf-8") as file:
        assert f"        {keyword}: " in file.read()
    with pytest.raises(TypeError, match=f"^{keyword} must be "):
        orvalis.make_map(7).save(".", **{keyword: object()})


# Each choice the help lists writes what the tool writes, the height formats among them.
CHOICES = [
    (name, choice)
    for name, value in TOOL_OPTIONS
    if value and "|" in value
    for choice in value.split("|")
]


@pytest.mark.parametrize("name, choice", CHOICES)
def test_every_choice_of_the_tools_help_writes_the_tools_files(tmp_path, name, choice):
    tool = ["--" + name, choice]
    keywords = {name.replace("-", "_"): choice}
    if name == "normal-convention":
        tool.append("--normals")
        keywords["normals"] = True
    run_cli(tmp_path / "tool", "--seed", 99, *tool)
    names = orvalis.make_map(99).save(tmp_path / "module", **keywords)
    assert sorted(names) == sorted(os.listdir(tmp_path / "tool"))
    assert contents(tmp_path / "module") == contents(tmp_path / "tool")


def test_an_unknown_keyword_is_a_type_error():
    with pytest.raises(TypeError, match="^save\\(\\) got an unexpected keyword argument 'colour'$"):
        orvalis.make_map(7).save(".", colour="red")

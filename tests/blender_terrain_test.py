"""docs/blender/orvalis_terrain.py in Debian's Blender, on maps the tool makes: Blender
ends with status 0, the picture is there, and every vertex of the terrain, read back
through Blender's own Python, stands where the exported heightmap puts it.

Run by ctest with ORVALIS_BLENDER, ORVALIS_CLI (the tool) and ORVALIS_SOURCE_DIR set;
where the build found no Blender, ctest reports the test as skipped and says why.
"""

import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image

BLENDER = os.environ.get("ORVALIS_BLENDER") or shutil.which("blender")
if BLENDER is None:
    pytest.skip("Blender is not installed (Debian package blender)", allow_module_level=True)

TOOL = os.environ["ORVALIS_CLI"]
SCRIPT = pathlib.Path(os.environ["ORVALIS_SOURCE_DIR"]) / "docs" / "blender" / "orvalis_terrain.py"
SIZE = 129

# Runs after the scene script, in the same Blender: the terrain's vertices as Blender
# holds them, to the file ORVALIS_VERTICES names.
READ_BACK = """
import os, bpy, numpy as np
mesh = bpy.data.objects["Orvalis terrain"].data
points = np.empty(len(mesh.vertices) * 3, dtype=np.float32)
mesh.vertices.foreach_get("co", points)
np.save(os.environ["ORVALIS_VERTICES"], points.reshape(-1, 3))
"""


def make_map(folder, *options):
    subprocess.run([TOOL, "--seed", "7", "--size", str(SIZE), "--quiet", "--out", str(folder),
                    *options], check=True)
    return folder


def sixteen_bit_heights(values):
    return (values.astype(np.float64) / 2048 - 16).astype(np.float32)


def read_pfm(path):
    with open(path, "rb") as file:
        assert file.readline() == b"Pf\n"
        width, height = (int(word) for word in file.readline().split())
        scale = float(file.readline())
        samples = np.frombuffer(file.read(), dtype="<f4" if scale < 0 else ">f4")
    return samples.reshape(height, width)[::-1]  # bottom row first in the file


# The heights each case's terrain must stand at, read from files of the same map that
# the scene script does not read.
def exact_heights(folder):
    return read_pfm(make_map(folder, "--heights", "pfm") / "island-7-0001-height.pfm")


def r16_heights(folder):
    values = np.fromfile(make_map(folder, "--heights", "r16") / "island-7-0001-height.r16",
                         dtype="<u2")
    return sixteen_bit_heights(values.reshape(SIZE, SIZE))


def png16_heights(folder):
    picture = Image.open(make_map(folder, "--heights", "png16") / "island-7-0001-height.png")
    return sixteen_bit_heights(np.array(picture, dtype=np.uint16))


CASES = [
    pytest.param(["--heights", "exr", "--splat", "--normals", "--json"], exact_heights, 1.0,
                 id="exr"),
    pytest.param(["--heights", "r16", "--splat", "--normals", "--json", "--tiles", "2",
                  "--height-scale", "4"], r16_heights, 4.0, id="r16 in 2 x 2 tiles, scale 4"),
    pytest.param(["--heights", "png16", "--normals", "--normal-convention", "dx", "--json",
                  "--height-scale", "2.5"], png16_heights, 2.5, id="png16 without splat maps"),
    pytest.param(["--heights", "pfm", "--splat", "--json", "--tiles", "4"], exact_heights,
                 1.0, id="pfm in 4 x 4 tiles"),
]


def blender(*arguments, environment=None):
    return subprocess.run([BLENDER, "-b", *arguments], capture_output=True, text=True,
                          env=environment)


@pytest.mark.parametrize("options, expected, height_scale", CASES)
def test_terrain_stands_at_the_exported_heights(tmp_path, options, expected, height_scale):
    folder = make_map(tmp_path / "map", *options)
    picture = tmp_path / "terrain.png"
    vertices = tmp_path / "vertices.npy"
    read_back = tmp_path / "read_back.py"
    read_back.write_text(READ_BACK)

    environment = dict(os.environ, ORVALIS_VERTICES=str(vertices))
    done = blender("--python", str(SCRIPT), "--python", str(read_back), "--", str(folder),
                   str(picture), "--samples", "2", "--resolution", "160x120",
                   environment=environment)
    assert done.returncode == 0, done.stdout + done.stderr
    with Image.open(picture) as image:
        assert (image.format, image.size) == ("PNG", (160, 120))

    points = np.load(vertices).reshape(SIZE, SIZE, 3)
    heights = expected(tmp_path / "expected")
    wanted = (heights.astype(np.float64) * height_scale).astype(np.float32)
    assert np.array_equal(points[:, :, 2], wanted), np.abs(points[:, :, 2] - wanted).max()
    # One grid cell one unit, cell centres from -159.5 to 159.5, row 0 north (+y).
    span = np.linspace(-159.5, 159.5, SIZE, dtype=np.float64)
    assert np.allclose(points[0, :, 0], span, atol=1e-4)
    assert np.allclose(points[:, 0, 1], span[::-1], atol=1e-4)


def test_the_command_of_the_docs(tmp_path):
    """As docs/engines.md gives it, with the script's own defaults."""
    folder = make_map(tmp_path / "island7", "--heights", "exr", "--splat", "--normals", "--json")
    picture = tmp_path / "island7.png"
    done = blender("--python", str(SCRIPT), "--", str(folder), str(picture))
    assert done.returncode == 0, done.stdout + done.stderr
    assert picture.stat().st_size > 0


@pytest.mark.parametrize("options, message", [
    pytest.param([], "holds no sidecar (island-*.json): make the map with --json",
                 id="no sidecar"),
    pytest.param(["--json"], "the map has no heightmap: make it with --heights",
                 id="no heightmap"),
])
def test_a_map_it_cannot_build_is_refused_in_one_line(tmp_path, options, message):
    folder = make_map(tmp_path / "map", *options)
    picture = tmp_path / "terrain.png"
    done = blender("--python", str(SCRIPT), "--", str(folder), str(picture))
    assert done.returncode == 1
    assert message in done.stderr
    assert not picture.exists()

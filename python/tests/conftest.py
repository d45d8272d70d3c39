"""Shared helpers: the tool's files read back as arrays, and the tool itself."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

CLI = os.environ.get("ORVALIS_CLI", "orvalis-cli")
SIZE = 320


def run_cli(folder, *arguments):
    """Runs orvalis-cli quietly into folder; fails the test on a non-zero status."""
    subprocess.run([CLI, "--quiet", "--out", os.fspath(folder), *map(str, arguments)], check=True)
    return pathlib.Path(folder)


def read_pfm(path):
    """A Portable FloatMap's heights as a (row, column) float32 array."""
    data = pathlib.Path(path).read_bytes()
    lines = data.split(b"\n", 3)
    assert lines[0] == b"Pf" and float(lines[2]) == -1.0
    width, height = map(int, lines[1].split())
    values = np.frombuffer(lines[3], dtype="<f4").reshape(height, width)
    # The file's rows run from the bottom up.
    return values[::-1]


def read_bmp(path):
    """A 24-bit bottom-up BMP as a (row, column, RGB) uint8 array."""
    data = pathlib.Path(path).read_bytes()
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little")
    height = int.from_bytes(data[22:26], "little")
    stride = (width * 3 + 3) // 4 * 4
    rows = np.frombuffer(data[offset:], dtype=np.uint8)[: stride * height].reshape(height, stride)
    bgr = rows[::-1, : width * 3].reshape(height, width, 3)
    return bgr[:, :, ::-1]


def read_mask(path):
    """An 8-bit grey mask PNG as a bool array."""
    from PIL import Image

    with Image.open(path) as image:
        return np.asarray(image) != 0


@pytest.fixture
def child_env():
    """The environment for a child interpreter that imports the module as this one did."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return env

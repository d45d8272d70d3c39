"""Wrong arguments, failed writes and interrupts are Python errors in the tool's words."""

import errno
import os
import re
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import orvalis

SEED = "seed must be a whole number from 0 to 4294967295, not '{}'"
COUNT = "count must be a whole number from 1 to 1000000, not '{}'"

# Each row: a call, the exception and its message.
BAD_CALLS = [
    (lambda: orvalis.Generator(-1), ValueError, SEED.format(-1)),
    (lambda: orvalis.Generator(2**32), ValueError, SEED.format(2**32)),
    (lambda: orvalis.Generator("7"), TypeError, SEED.format("7")),
    (lambda: orvalis.make_map(7.0), TypeError, SEED.format(7.0)),
    (lambda: orvalis.make_map(7, 0), ValueError, "index must be a whole number from 1 to 1000000, not '0'"),
    (lambda: orvalis.make_maps(7, -1), ValueError, COUNT.format(-1)),
    (lambda: orvalis.make_maps(7, 0), ValueError, COUNT.format(0)),
    (lambda: orvalis.make_maps(7, None), TypeError, COUNT.format(None)),
    (lambda: orvalis.make_maps(7, 1, first=0), ValueError, "first must be a whole number from 1 to 1000000, not '0'"),
    (lambda: orvalis.make_maps(7, 1, jobs=0), ValueError, "jobs must be a whole number from 1 to 1024, not '0'"),
    (lambda: orvalis.make_map(7).resample(1), ValueError, "size must be a whole number from 2 to 8193, not '1'"),
    (lambda: orvalis.make_map(7).save(".", format="gif"), ValueError, "format must be bmp, png or svg, not 'gif'"),
    (lambda: orvalis.make_map(7).save(".", format=1), TypeError, "format must be bmp, png or svg, not '1'"),
    (lambda: orvalis.make_map(7).save(".", contours=True), ValueError, "contours goes into the GeoJSON or GeoPackage file: give geojson=True or gpkg=True too"),
    (lambda: orvalis.make_map(7).save(".", crs="EPSG:999999", origin=(0, 0), cell_size=1), ValueError, "crs: PROJ does not know 'EPSG:999999'"),
    (lambda: orvalis.make_map(7).save(".", crs="EPSG:32633", origin=(0, 0), cell_size=30), ValueError, "origin: the map's point 0, 0 lies outside the area where 'EPSG:32633' is valid (12°E to 18°E, 0°N to 84°N)"),
    (lambda: orvalis.make_map(7).save(".", crs="EPSG:32633", origin=(500000, 4650000), cell_size=0), ValueError, "cell_size: must be a finite number above 0"),
    (lambda: orvalis.make_map(7).save(".", crs="EPSG:32633", origin=(500000,), cell_size=30), ValueError, "origin must be two finite numbers (x, y), not '(500000,)'"),
    (lambda: orvalis.make_map(7).save(".", crs="EPSG:32633", origin="east", cell_size=30), ValueError, "origin must be two finite numbers (x, y), not 'east'"),
    (lambda: orvalis.make_map(7).save(".", crs="EPSG:32633"), ValueError, "crs needs origin and cell_size"),
    (lambda: orvalis.make_map(7).save(".", origin=(1, 2)), ValueError, "origin places the map in a CRS: give crs too"),
    (lambda: orvalis.make_map(7).save(".", heights="tiff"), ValueError, "heights must be pfm, png16, r16, exr or tif, not 'tiff'"),
    (lambda: orvalis.make_map(7).save(".", size=8194), ValueError, "size must be a whole number from 2 to 8193, not '8194'"),
    (lambda: orvalis.make_map(7).save(".", scale=17), ValueError, "scale must be a whole number from 1 to 16, not '17'"),
    (lambda: orvalis.make_map(7).save(".", tiles=3, heights="r16", size=1025), ValueError, "size 1025 does not cut into 3 x 3 tiles that share their edges (size - 1 must be a multiple of 3); the nearest sizes that do are 1024 and 1027"),
    (lambda: orvalis.make_map(7).save(".", river_width=0.5), ValueError, "river_width must be a number from 1 to 16, not '0.5'"),
    (lambda: orvalis.make_map(7).save(".", height_scale=0), ValueError, "height_scale must be a number above 0 and up to 1000000, not '0'"),
    (lambda: orvalis.make_map(7).save(".", height_scale="1"), TypeError, "height_scale must be a number above 0 and up to 1000000, not '1'"),
    (lambda: orvalis.make_map(7).save(".", normal_convention="opengl"), ValueError, "normal_convention must be gl or dx, not 'opengl'"),
    (lambda: orvalis.make_map(7).save(".", background="#FFFFFF"), ValueError, "background must be six hex digits RRGGBB, not '#FFFFFF'"),
    (lambda: orvalis.make_map(7).save(".", masks=1), TypeError, "masks must be True or False, not '1'"),
    # True and False are ints to Python, never a seed or a count; flags take nothing else.
    (lambda: orvalis.make_map(True), TypeError, SEED.format(True)),
    (lambda: orvalis.make_maps(7, np.bool_(True)), TypeError, COUNT.format(True)),
    (lambda: orvalis.make_maps(7, 1, pictures=1), TypeError, "pictures must be True or False, not '1'"),
    (lambda: orvalis.make_map(7).save(".", masks=float("nan")), TypeError, "masks must be True or False, not 'nan'"),
    (lambda: orvalis.make_map(7).save(".", json=1.5), TypeError, "json must be True or False, not '1.5'"),
    (lambda: orvalis.make_map(7).save(".", geojson="yes"), TypeError, "geojson must be True or False, not 'yes'"),
    # Control characters and bytes that are no text are shown as the tool shows them.
    (lambda: orvalis.make_map(7).save(".", format="\x1b[31mred\n"), ValueError, "format must be bmp, png or svg, not '\\e[31mred\\n'"),
    (lambda: orvalis.make_map("7\udcff\u2028"), TypeError, SEED.format("7\\xff\\u2028")),
]


@pytest.mark.parametrize("call, error, message", BAD_CALLS)
def test_bad_arguments_raise_in_the_tools_words(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


# Each row: a docstring and a call that its limit refuses.
DOCUMENTED_LIMITS = [
    (orvalis.Generator.__doc__, lambda: orvalis.Generator(-1)),
    (orvalis.make_map.__doc__, lambda: orvalis.make_map(-1)),
    (orvalis.make_map.__doc__, lambda: orvalis.make_map(7, 0)),
    (orvalis.make_maps.__doc__, lambda: orvalis.make_maps(-1, 1)),
    (orvalis.make_maps.__doc__, lambda: orvalis.make_maps(7, 0)),
    (orvalis.make_maps.__doc__, lambda: orvalis.make_maps(7, 1, jobs=0)),
]


@pytest.mark.parametrize("doc, call", DOCUMENTED_LIMITS)
def test_docstrings_give_the_limits_the_arguments_are_held_to(doc, call):
    with pytest.raises(ValueError) as raised:
        call()
    low, high = re.search(r"from (\d+) to (\d+)", str(raised.value)).groups()
    assert f"{low} to {high}" in " ".join(doc.split())


def test_numpy_integers_and_bools_are_taken():
    assert orvalis.make_map(np.uint32(7), np.int64(2)).index == 2
    assert "color" in orvalis.make_maps(7, 1, pictures=np.bool_(True))


def test_a_request_beyond_the_machines_memory_is_a_memory_error():
    with pytest.raises(MemoryError, match=r"^1000000 maps need 614\.4 GB for their arrays, more than"):
        orvalis.make_maps(7, 1000000)


@pytest.mark.parametrize("folder", ["maps\0x", b"maps\0x"])
def test_a_folder_with_a_nul_byte_is_refused_and_nothing_written(tmp_path, monkeypatch, folder):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match="^embedded null byte$"):
        orvalis.make_map(7).save(folder)
    assert os.listdir(tmp_path) == []


# Each row: what stands in the way, the folder given to save(), and the error: its
# type, number and path, as open() would raise them.
def blocked_by_a_file(tmp_path):
    (tmp_path / "file").write_bytes(b"")
    return tmp_path / "file" / "maps", NotADirectoryError, errno.ENOTDIR, tmp_path / "file" / "maps"


def blocked_by_a_folder_at_a_name(tmp_path):
    (tmp_path / "island-7-0001-color.bmp").mkdir()
    return tmp_path, IsADirectoryError, errno.EISDIR, tmp_path / "island-7-0001-color.bmp"


def blocked_as_bytes(tmp_path):
    (tmp_path / "file").write_bytes(b"")
    folder = bytes(tmp_path / "file" / "maps\xff")
    return folder, NotADirectoryError, errno.ENOTDIR, folder


@pytest.mark.parametrize("blocked", [blocked_by_a_file, blocked_by_a_folder_at_a_name, blocked_as_bytes])
def test_a_failed_write_is_the_oserror_of_the_system(tmp_path, blocked):
    folder, error, number, path = blocked(tmp_path)
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(error) as raised:
        orvalis.make_map(7).save(folder)
    assert raised.value.errno == number
    assert raised.value.strerror == os.strerror(number)
    assert raised.value.filename == (path if isinstance(path, bytes) else str(path))
    assert sorted(os.listdir(tmp_path)) == before


def test_a_file_that_memory_cannot_hold_is_a_memory_error_naming_it(tmp_path, child_env):
    child_env["ORVALIS_FAIL_ALLOCATION"] = "exr"
    script = f"""
import orvalis
try:
    orvalis.make_map(7).save({str(tmp_path)!r}, heights="exr")
except MemoryError as error:
    print(error)
"""
    result = subprocess.run([sys.executable, "-c", script], env=child_env, capture_output=True,
                            text=True, check=True)
    assert result.stdout == f"cannot make {tmp_path}/island-7-0001-height.exr: not enough memory\n"
    assert os.listdir(tmp_path) == []


def test_a_map_whose_name_is_taken_writes_none_of_its_files(tmp_path):
    # The colour picture could take its name, the monochrome one cannot: the map's files
    # take their names together, so the old colour picture stays.
    (tmp_path / "island-7-0001-mono.bmp").mkdir()
    (tmp_path / "island-7-0001-color.bmp").write_bytes(b"old")
    with pytest.raises(OSError) as raised:
        orvalis.make_map(7).save(tmp_path)
    assert str(tmp_path / "island-7-0001-mono.bmp") in str(raised.value)
    assert os.strerror(errno.EISDIR) in str(raised.value)
    assert (tmp_path / "island-7-0001-color.bmp").read_bytes() == b"old"
    assert sorted(os.listdir(tmp_path)) == ["island-7-0001-color.bmp", "island-7-0001-mono.bmp"]


# Each row: a call that would run for seconds or minutes; {folder} is an empty folder.
LONG_CALLS = [
    "orvalis.make_maps(7, 5000, jobs=2)",
    "orvalis.make_maps(7, 1, first=1000000)",
    "orvalis.make_map(7, 1000000)",
    "island.save({folder!r}, heights='exr', size=8193, masks=True)",
]


@pytest.mark.parametrize("call", LONG_CALLS)
def test_an_interrupt_stops_a_run_with_keyboard_interrupt(tmp_path, child_env, call):
    script = f"""
import orvalis, sys
island = orvalis.make_map(7)
print("ready", flush=True)
try:
    {call.format(folder=str(tmp_path))}
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""
    child = subprocess.Popen(
        [sys.executable, "-c", script], env=child_env, stdout=subprocess.PIPE, text=True
    )
    try:
        assert child.stdout.readline() == "ready\n"
        # The signal should find the run under way, past the module's import.
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        # Only a guard against a hang: a prompt stop takes a fraction of a second.
        output, _ = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
    assert output == "interrupted\n"
    assert child.returncode == 0
    # A save stopped writes none of the map's files.
    assert os.listdir(tmp_path) == []

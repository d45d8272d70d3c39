"""The module's maps are the tool's maps, bit for bit."""

import gc
import json
import os
import subprocess
import sys

import numpy as np
import pytest

import orvalis
from conftest import read_bmp, read_mask, read_pfm, run_cli


@pytest.mark.parametrize("seed", [0, 7, 4294967295])
def test_successive_maps_equal_the_tools_files(tmp_path, seed):
    folder = run_cli(tmp_path, "--seed", seed, "--count", 3, "--heights", "pfm", "--masks", "--json")
    generator = orvalis.Generator(seed)
    for k in (1, 2, 3):
        island = generator.make()
        assert (island.seed, island.index) == (seed, k)
        name = folder / f"island-{seed}-{k:04d}"
        assert np.array_equal(island.heights, read_pfm(f"{name}-height.pfm"))
        assert np.array_equal(island.rivers, read_mask(f"{name}-rivers.png"))
        assert np.array_equal(island.land, read_mask(f"{name}-land.png"))
        assert np.array_equal(island.color, read_bmp(f"{name}-color.bmp"))
        assert np.array_equal(island.mono, read_bmp(f"{name}-mono.bmp"))
        sidecar = json.loads(pathlib_read(f"{name}.json"))
        peaks = [(p["y"], p["x"], np.float32(p["height"])) for p in sidecar["peaks"]]
        assert island.peaks.tolist() == peaks
        assert island.peaks.dtype.names == ("row", "column", "height")


def pathlib_read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def test_arrays_have_the_documented_types():
    island = orvalis.make_map(7)
    expected = {
        "heights": (np.float32, (320, 320)),
        "rivers": (np.bool_, (320, 320)),
        "land": (np.bool_, (320, 320)),
        "color": (np.uint8, (320, 320, 3)),
        "mono": (np.uint8, (320, 320, 3)),
    }
    for name, (dtype, shape) in expected.items():
        array = getattr(island, name)
        assert (array.dtype, array.shape) == (dtype, shape), name
        assert not array.flags.writeable, name
    assert np.array_equal(island.land, island.heights > 0)


def test_arrays_outlive_the_name_of_their_map():
    heights = orvalis.make_map(7).heights
    peaks = orvalis.make_map(7).peaks
    gc.collect()
    # Under AddressSanitizer a view of freed memory would fail here.
    expected = orvalis.make_map(7)
    assert np.array_equal(heights, expected.heights)
    assert np.array_equal(peaks, expected.peaks)


@pytest.mark.parametrize("seed, k", [(7, 1), (7, 5), (123456, 3)])
def test_make_map_is_the_generators_kth_map(seed, k):
    generator = orvalis.Generator(seed)
    for _ in range(k):
        island = generator.make()
    assert generator.next_index == k + 1
    direct = orvalis.make_map(seed, index=k)
    assert direct.index == k
    for name in ("heights", "rivers", "land", "color", "mono", "peaks"):
        assert np.array_equal(getattr(direct, name), getattr(island, name)), name


@pytest.mark.parametrize("first, count", [(1, 7), (4, 5)])
@pytest.mark.parametrize("jobs", [1, 2, 3, 16])
def test_make_maps_equals_successive_makes_for_any_jobs(first, count, jobs):
    maps = orvalis.make_maps(11, count, first=first, jobs=jobs, pictures=True)
    generator = orvalis.Generator(11)
    islands = [generator.make() for _ in range(first + count - 1)][first - 1 :]
    assert sorted(maps) == ["color", "heights", "land", "mono", "rivers"]
    for name, stack in maps.items():
        assert stack.shape[0] == count and stack.flags.c_contiguous, name
        assert np.array_equal(stack, np.stack([getattr(i, name) for i in islands])), name


def test_make_maps_leaves_the_pictures_out_unless_asked():
    maps = orvalis.make_maps(11, 2)
    assert sorted(maps) == ["heights", "land", "rivers"]
    assert maps["heights"].dtype == np.float32 and maps["rivers"].dtype == np.bool_


@pytest.mark.parametrize("size", [2, 257, 513])
def test_resample_equals_the_tools_size_filter(tmp_path, size):
    folder = run_cli(tmp_path, "--seed", 7, "--first", 2, "--heights", "pfm", "--masks", "--size", size)
    resampled = orvalis.make_map(7, 2).resample(size)
    name = folder / "island-7-0002"
    assert resampled.size == size
    assert np.array_equal(resampled.heights, read_pfm(f"{name}-height.pfm"))
    assert np.array_equal(resampled.land, read_mask(f"{name}-land.png"))
    assert np.array_equal(resampled.rivers, read_mask(f"{name}-rivers.png"))


def test_resample_at_the_grids_size_is_the_grid():
    island = orvalis.make_map(7)
    resampled = island.resample(320)
    assert np.array_equal(resampled.heights, island.heights)
    assert np.array_equal(resampled.land, island.land)
    assert np.array_equal(resampled.rivers, island.rivers)


def test_arrays_still_held_keep_their_maps_while_others_are_made():
    # make_maps keeps the memory of arrays that Python lets go of for the next call:
    # never that of arrays still held.
    held = orvalis.make_maps(7, 3)
    copies = {name: np.array(array) for name, array in held.items()}
    for seed in (8, 9):
        orvalis.make_maps(seed, 3)
        assert all(np.array_equal(held[name], copies[name]) for name in held)
    del held
    again = orvalis.make_maps(7, 3)
    assert all(np.array_equal(again[name], copies[name]) for name in again)


# Each row: how a child interpreter is held before it makes maps 1 to 12 of seed 7
# with many threads asked for: to two processors, or to an address space with room for
# only a few threads and their maps beside what it holds already.
LIMITS = {
    "two_processors": "os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:2])",
    "address_space": "size = int(open('/proc/self/status').read().split('VmSize:')[1].split()[0]) * 1024\n"
                     "resource.setrlimit(resource.RLIMIT_AS, (size + (120 << 20), resource.RLIM_INFINITY))",
}


@pytest.mark.parametrize("limit", sorted(LIMITS))
def test_many_threads_asked_for_make_the_same_maps_under_a_limit(tmp_path, child_env, limit):
    if limit == "address_space" and "asan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("AddressSanitizer needs more address space than the limit leaves")
    script = f"""
import os, resource, sys
import numpy as np
import orvalis
{LIMITS[limit]}
maps = orvalis.make_maps(7, 12, jobs=1024)
np.savez(sys.argv[1], **maps)
# Memory for the maps in flight of the threads the run could have, not of 1024.
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss < 1 << 20)
"""
    result = subprocess.run([sys.executable, "-c", script, str(tmp_path / "maps.npz")],
                            env=child_env, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "True\n"
    expected = orvalis.make_maps(7, 12, jobs=1)
    with np.load(tmp_path / "maps.npz") as made:
        for name in expected:
            assert made[name].tobytes() == expected[name].tobytes(), name

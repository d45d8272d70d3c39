"""The module's maps are the tool's maps, bit for bit."""

import gc
import json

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

"""The Dask example builds its shards on a local cluster of two processes."""

import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest

import orvalis

EXAMPLE = pathlib.Path(__file__).parent.parent / "examples" / "dask_dataset.py"


# Each row: the example's options beyond the seeds and sizes, and the bytes it says it
# will write: ten maps of 614,400 bytes, about 60 % of that compressed.
@pytest.mark.parametrize("options, planned", [
    ([], "6 of 6 shards to make, 6,144,000 bytes"),
    (["--per-map", "--compress"], "6 of 6 shards to make, about 3,686,400 bytes"),
], ids=["make_maps", "make_map_per_task_compressed"])
def test_the_shards_hold_the_maps_of_their_seed_ranges(tmp_path, child_env, options, planned):
    command = [sys.executable, str(EXAMPLE), "--seeds", "7-8", "--maps", "5", "--shard-size", "2",
               "--workers", "2", "--out", str(tmp_path), *options]
    result = subprocess.run(command, env=child_env, capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stderr
    assert planned in result.stderr
    written = re.search(r"dask_dataset: wrote ([0-9,]+) bytes in 6 shards", result.stderr)
    assert written, result.stderr
    expected = {f"island-{seed}-{first:04d}-{last:04d}.npz"
                for seed in (7, 8) for first, last in ((1, 2), (3, 4), (5, 5))}
    assert {pathlib.Path(line).name for line in result.stdout.split()} == expected
    assert {path.name for path in tmp_path.iterdir()} == expected
    assert int(written.group(1).replace(",", "")) == sum(path.stat().st_size for path in tmp_path.iterdir())
    for seed in (7, 8):
        maps = orvalis.make_maps(seed, 5)
        for first, last in ((1, 2), (3, 4), (5, 5)):
            with np.load(tmp_path / f"island-{seed}-{first:04d}-{last:04d}.npz") as shard:
                assert sorted(shard.files) == ["heights", "index", "land", "rivers", "seed"]
                assert shard["seed"] == seed
                assert shard["index"].tolist() == list(range(first, last + 1))
                for name in ("heights", "rivers", "land"):
                    assert np.array_equal(shard[name], maps[name][first - 1 : last]), name

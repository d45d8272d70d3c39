#!/usr/bin/python3
"""Builds a dataset of island maps over seed ranges with Dask, one .npz shard per task.

Each task makes maps first to first + count - 1 of one seed with orvalis.make_maps and
writes them as <out>/island-<seed>-<first>-<last>.npz, holding the arrays heights,
rivers and land (and color and mono with --pictures), stacked along a first axis, and
the seed and map numbers. A shard is written under a temporary name and renamed, so a
shard that is there is whole, and a run that is started again skips the shards it has.

Before it starts, the script says how many bytes the arrays come to (614,400 a map, and
1,228,800 with --pictures) and stops if the output folder has not the room; --compress
writes the shards with zlib, about 60 % of that at some 13 ms a map. At the end it says
how many bytes the shards hold.

On this machine, on a local cluster of worker processes:

    python3 dask_dataset.py --seeds 1-100 --maps 1000 --out dataset

On a cluster: start `dask scheduler` on one machine and `dask worker tcp://HOST:8786`
on the others, each with the orvalis module installed and the output folder shared,
then point the same script at the scheduler:

    python3 dask_dataset.py --scheduler tcp://HOST:8786 --seeds 1-100 --maps 1000 --out /shared/dataset

With --per-map each map is a task of its own, dask.delayed(orvalis.make_map)(seed, k),
whose Map is pickled to the task that writes its shard: for a few maps a seed, since
make_map(seed, k) passes over the k - 1 maps before map k.
"""

import argparse
import os
import pathlib
import shutil
import sys

import numpy as np

ARRAY_NAMES = ("heights", "rivers", "land")
PICTURE_NAMES = ("color", "mono")
# Bytes of each map's arrays: float32 heights, bool rivers and land, RGB pictures.
MAP_BYTES = 320 * 320 * (4 + 1 + 1)
PICTURE_BYTES = 2 * 320 * 320 * 3
# What zlib makes of them, measured over the maps of a few seeds.
COMPRESSED_SHARE = 0.6


def shard_name(seed, first, last):
    return f"island-{seed}-{first:04d}-{last:04d}.npz"


def save_shard(path, seed, first, arrays, compress):
    """Writes the shard under a temporary name, then renames it; returns its path."""
    count = len(arrays["heights"])
    temporary = path.with_name(f".{path.name}.{os.getpid()}.tmp")
    save = np.savez_compressed if compress else np.savez
    with open(temporary, "wb") as file:
        save(file, seed=np.uint32(seed), index=np.arange(first, first + count), **arrays)
    os.replace(temporary, path)
    return str(path)


def write_shard(out, seed, first, count, jobs, pictures, compress):
    """Makes one shard's maps with make_maps and writes them; returns the shard's path."""
    import orvalis

    path = pathlib.Path(out) / shard_name(seed, first, first + count - 1)
    if path.exists():
        return str(path)
    maps = orvalis.make_maps(seed, count, first=first, jobs=jobs, pictures=pictures)
    return save_shard(path, seed, first, maps, compress)


def write_maps(out, seed, first, maps, pictures, compress):
    """Writes maps made one a task (Map objects, in order) as one shard."""
    names = ARRAY_NAMES + (PICTURE_NAMES if pictures else ())
    arrays = {name: np.stack([getattr(island, name) for island in maps]) for name in names}
    path = pathlib.Path(out) / shard_name(seed, first, first + len(maps) - 1)
    return save_shard(path, seed, first, arrays, compress)


def shards(seeds, maps, shard_size):
    """(seed, first, count) of every shard: each seed's maps 1 to maps in runs of shard_size."""
    for seed in seeds:
        for first in range(1, maps + 1, shard_size):
            yield seed, first, min(shard_size, maps - first + 1)


def seed_range(text):
    low, _, high = text.partition("-")
    return range(int(low), int(high or low) + 1)


def planned_bytes(todo, pictures, compress):
    """About how many bytes the shards still to make will hold."""
    per_map = MAP_BYTES + (PICTURE_BYTES if pictures else 0)
    total = sum(count for _, _, count in todo) * per_map
    return round(total * COMPRESSED_SHARE) if compress else total


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seeds", type=seed_range, required=True, help="seeds, as A-B or A")
    parser.add_argument("--maps", type=int, default=100, help="maps per seed (default 100)")
    parser.add_argument("--shard-size", type=int, default=100, help="maps per shard (default 100)")
    parser.add_argument("--out", type=pathlib.Path, required=True, help="folder for the shards")
    parser.add_argument("--pictures", action="store_true", help="also store both pictures")
    parser.add_argument("--compress", action="store_true", help="compress the shards with zlib")
    parser.add_argument("--per-map", action="store_true",
                        help="one task a map, dask.delayed(orvalis.make_map)")
    parser.add_argument("--scheduler", help="address of a Dask scheduler; default: a local cluster")
    parser.add_argument("--workers", type=int, default=os.cpu_count(), help="local worker processes")
    parser.add_argument("--jobs", type=int, default=1, help="threads per task (default 1)")
    arguments = parser.parse_args()

    import contextlib

    import dask
    from dask.distributed import Client, LocalCluster

    import orvalis

    arguments.out.mkdir(parents=True, exist_ok=True)
    out = str(arguments.out.resolve())
    planned = list(shards(arguments.seeds, arguments.maps, arguments.shard_size))
    todo = [shard for shard in planned
            if not (arguments.out / shard_name(shard[0], shard[1], shard[1] + shard[2] - 1)).exists()]
    needed = planned_bytes(todo, arguments.pictures, arguments.compress)
    free = shutil.disk_usage(arguments.out).free
    print(f"dask_dataset: {len(todo)} of {len(planned)} shards to make, "
          f"{'about ' if arguments.compress else ''}{needed:,} bytes; {free:,} bytes free in {out}",
          file=sys.stderr, flush=True)
    if needed > free:
        sys.exit(f"dask_dataset: not enough room in {out}: the shards need {needed:,} bytes")

    with contextlib.ExitStack() as stack:
        if arguments.scheduler:
            client = stack.enter_context(Client(arguments.scheduler))
        else:
            cluster = stack.enter_context(
                LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True)
            )
            client = stack.enter_context(Client(cluster))
        if arguments.per_map:
            tasks = [
                dask.delayed(write_maps, pure=False)(
                    out, seed, first,
                    [dask.delayed(orvalis.make_map)(seed, k) for k in range(first, first + count)],
                    arguments.pictures, arguments.compress)
                for seed, first, count in todo
            ]
            written = dask.compute(*tasks)
        else:
            futures = [
                client.submit(write_shard, out, seed, first, count, arguments.jobs,
                              arguments.pictures, arguments.compress,
                              key=f"shard-{seed}-{first}", pure=False)
                for seed, first, count in todo
            ]
            written = client.gather(futures)
    written = set(written)
    paths = [str(pathlib.Path(out) / shard_name(seed, first, first + count - 1))
             for seed, first, count in planned]
    for path in paths:
        print(path)
    total = sum(os.path.getsize(path) for path in paths if path in written)
    print(f"dask_dataset: wrote {total:,} bytes in {len(written)} shards", file=sys.stderr)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Builds a dataset of island maps over seed ranges with Dask, one .npz shard per task.

Each task makes maps first to first + count - 1 of one seed with orvalis.make_maps and
writes them as <out>/island-<seed>-<first>-<last>.npz, holding the arrays heights,
rivers and land (and color and mono with --pictures), stacked along a first axis, and
the seed and map numbers. A shard is written under a temporary name and renamed, so a
shard that is there is whole, and a run that is started again skips the shards it has.

On this machine, on a local cluster of worker processes:

    python3 dask_dataset.py --seeds 1-100 --maps 1000 --out dataset

On a cluster: start `dask scheduler` on one machine and `dask worker tcp://HOST:8786`
on the others, each with the orvalis module installed and the output folder shared,
then point the same script at the scheduler:

    python3 dask_dataset.py --scheduler tcp://HOST:8786 --seeds 1-100 --maps 1000 --out /shared/dataset
"""

import argparse
import os
import pathlib

import numpy as np


def shard_name(seed, first, last):
    return f"island-{seed}-{first:04d}-{last:04d}.npz"


def write_shard(out, seed, first, count, jobs, pictures):
    """Makes one shard's maps and writes them; returns the shard's path."""
    import orvalis

    path = pathlib.Path(out) / shard_name(seed, first, first + count - 1)
    if path.exists():
        return str(path)
    maps = orvalis.make_maps(seed, count, first=first, jobs=jobs, pictures=pictures)
    temporary = path.with_name(f".{path.name}.{os.getpid()}.tmp")
    with open(temporary, "wb") as file:
        np.savez(file, seed=np.uint32(seed), index=np.arange(first, first + count), **maps)
    os.replace(temporary, path)
    return str(path)


def shards(seeds, maps, shard_size):
    """(seed, first, count) of every shard: each seed's maps 1 to maps in runs of shard_size."""
    for seed in seeds:
        for first in range(1, maps + 1, shard_size):
            yield seed, first, min(shard_size, maps - first + 1)


def seed_range(text):
    low, _, high = text.partition("-")
    return range(int(low), int(high or low) + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seeds", type=seed_range, required=True, help="seeds, as A-B or A")
    parser.add_argument("--maps", type=int, default=100, help="maps per seed (default 100)")
    parser.add_argument("--shard-size", type=int, default=100, help="maps per shard (default 100)")
    parser.add_argument("--out", type=pathlib.Path, required=True, help="folder for the shards")
    parser.add_argument("--pictures", action="store_true", help="also store both pictures")
    parser.add_argument("--scheduler", help="address of a Dask scheduler; default: a local cluster")
    parser.add_argument("--workers", type=int, default=os.cpu_count(), help="local worker processes")
    parser.add_argument("--jobs", type=int, default=1, help="threads per task (default 1)")
    arguments = parser.parse_args()

    import contextlib

    from dask.distributed import Client, LocalCluster

    arguments.out.mkdir(parents=True, exist_ok=True)
    with contextlib.ExitStack() as stack:
        if arguments.scheduler:
            client = stack.enter_context(Client(arguments.scheduler))
        else:
            cluster = stack.enter_context(
                LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True)
            )
            client = stack.enter_context(Client(cluster))
        futures = [
            client.submit(
                write_shard,
                str(arguments.out.resolve()),
                seed,
                first,
                count,
                arguments.jobs,
                arguments.pictures,
                key=f"shard-{seed}-{first}",
                pure=False,
            )
            for seed, first, count in shards(arguments.seeds, arguments.maps, arguments.shard_size)
        ]
        for path in client.gather(futures):
            print(path)


if __name__ == "__main__":
    main()

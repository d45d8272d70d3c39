"""Random island maps as NumPy arrays, bit for bit the maps of orvalis-cli.

One map:

    >>> import orvalis
    >>> island = orvalis.make_map(7)          # map 1 of seed 7
    >>> island.heights.shape, island.heights.dtype
    ((320, 320), dtype('float32'))

Many maps, on threads, the same bytes for any number of them:

    >>> maps = orvalis.make_maps(7, 100)      # maps 1 to 100 of seed 7
    >>> maps["heights"].shape
    (100, 320, 320)
"""

from . import _orvalis
from ._orvalis import MAP_SIZE, Generator, Map, Resampled, __version__

__all__ = ["MAP_SIZE", "Generator", "Map", "Resampled", "make_map", "make_maps"]

# The functions are Python's own, around the extension's: so they pickle by name, which
# lets multiprocessing, joblib and Dask send them to other processes, and
# inspect.signature() and help() show their arguments.


def make_map(seed, index=1):
    """Map index of the seed: the same map as Generator(seed)'s index-th make().

    The maps before it are made only as far as their last random draw, with the GIL
    released.

    Raises TypeError or ValueError unless seed is a whole number from 0 to {max_seed}
    and index one from 1 to {max_index}; KeyboardInterrupt on Ctrl-C.
    """
    return _orvalis.make_map(seed, index)


def make_maps(seed, count, first=1, jobs=None, pictures=False):
    """Maps first to first + count - 1 of the seed, stacked along a first axis.

      "heights"  float32, shape (count, 320, 320)
      "rivers"   bool, shape (count, 320, 320)
      "land"     bool, shape (count, 320, 320)
      "color"    uint8, shape (count, 320, 320, 3), RGB, only with pictures=True
      "mono"     uint8, shape (count, 320, 320, 3), RGB, only with pictures=True

    Every array is C-ordered, (map, row, column[, channel]). maps[name][i] is map
    first + i, the same as make_map(seed, first + i). The maps are made on jobs threads
    (default and most: the processors this process may use; fewer where no more can be
    started) with the GIL released, and the arrays are the same bytes for any number of
    threads. numpy.savez(path, **maps) writes them as they are.

    Raises TypeError or ValueError for a seed outside 0 to {max_seed}, a count or first
    outside 1 to {max_index}, jobs outside 1 to {max_jobs} or a pictures that is not True or
    False; MemoryError, before making anything, when the arrays need more memory than
    the machine has; KeyboardInterrupt on Ctrl-C, after the maps being made when it
    came.
    """
    return _orvalis.make_maps(seed, count, first, jobs, pictures)


# The limits in the docstrings are the ones the extension checks.
for _function in (make_map, make_maps):
    if _function.__doc__:  # None under python -OO
        _function.__doc__ = _function.__doc__.format(**_orvalis._LIMITS)
del _function

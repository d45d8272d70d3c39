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

from ._orvalis import (
    MAP_SIZE,
    Generator,
    Map,
    Resampled,
    __version__,
    make_map,
    make_maps,
)

__all__ = ["MAP_SIZE", "Generator", "Map", "Resampled", "make_map", "make_maps"]

import os
from typing import Any, Literal, TypedDict

import numpy as np
import numpy.typing as npt

__version__: str
MAP_SIZE: int

PictureFormat = Literal["bmp", "png", "svg"]
HeightFormat = Literal["pfm", "png16", "r16", "exr", "tif"]

class Map:
    """One island map; its arrays are read-only, C-ordered views that the map keeps alive."""

    @property
    def seed(self) -> int: ...
    @property
    def index(self) -> int: ...
    @property
    def heights(self) -> npt.NDArray[np.float32]:
        """float32, shape (320, 320): the height at [row, column]."""
    @property
    def rivers(self) -> npt.NDArray[np.bool_]:
        """bool, shape (320, 320): True where a river runs."""
    @property
    def land(self) -> npt.NDArray[np.bool_]:
        """bool, shape (320, 320): True where the height is above 0."""
    @property
    def peaks(self) -> npt.NDArray[np.void]:
        """Records of row (int32), column (int32) and height (float32)."""
    @property
    def color(self) -> npt.NDArray[np.uint8]:
        """uint8, shape (320, 320, 3): the colour map, RGB."""
    @property
    def mono(self) -> npt.NDArray[np.uint8]:
        """uint8, shape (320, 320, 3): the black and white map, RGB."""
    def resample(self, size: int) -> Resampled:
        """The heights and masks at size x size, as orvalis-cli --size writes them."""
    def save(
        self,
        folder: str | bytes | os.PathLike[str] | os.PathLike[bytes],
        *,
        format: PictureFormat = "bmp",
        heights: HeightFormat | None = None,
        masks: bool = False,
        json: bool = False,
        geojson: bool = False,
        contours: bool = False,
        size: int = 320,
        scale: int = 1,
        gpkg: bool = False,
        crs: str | None = None,
        origin: tuple[float, float] | None = None,
        cell_size: float | None = None,
    ) -> list[str]:
        """Writes the map's files as orvalis-cli does with the same options; returns their names."""
    def _repr_png_(self) -> bytes:
        """The colour map as PNG bytes."""
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def __copy__(self) -> Map: ...
    def __deepcopy__(self, memo: dict[int, Any], /) -> Map: ...
    def __getstate__(self) -> tuple[Any, ...]: ...
    def __setstate__(self, state: tuple[Any, ...], /) -> None: ...

class Resampled:
    """A map's heights and masks at an export size."""

    @property
    def size(self) -> int: ...
    @property
    def heights(self) -> npt.NDArray[np.float32]: ...
    @property
    def land(self) -> npt.NDArray[np.bool_]: ...
    @property
    def rivers(self) -> npt.NDArray[np.bool_]: ...

class Generator:
    """One random source: its k-th make() is map k of the seed."""

    def __init__(self, seed: int) -> None: ...
    @property
    def seed(self) -> int: ...
    @property
    def next_index(self) -> int: ...
    def make(self) -> Map:
        """Makes the generator's next map."""
    def __copy__(self) -> Generator: ...
    def __deepcopy__(self, memo: dict[int, Any], /) -> Generator: ...
    def __getstate__(self) -> tuple[int, int]: ...
    def __setstate__(self, state: tuple[int, int], /) -> None: ...

class Maps(TypedDict, total=False):
    heights: npt.NDArray[np.float32]
    rivers: npt.NDArray[np.bool_]
    land: npt.NDArray[np.bool_]
    color: npt.NDArray[np.uint8]
    mono: npt.NDArray[np.uint8]

def make_map(seed: int, index: int = 1) -> Map:
    """Map index of the seed."""

def make_maps(
    seed: int,
    count: int,
    first: int = 1,
    jobs: int | None = None,
    pictures: bool = False,
) -> Maps:
    """Maps first to first + count - 1 of the seed, stacked along a first axis."""

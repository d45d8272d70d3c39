"""The module follows scientific Python's conventions: maps pickle, arrays are C-ordered,
functions have signatures, notebooks show a picture."""

import concurrent.futures
import copy
import inspect
import io
import pickle

import numpy as np
import pytest

import orvalis

ARRAYS = ["heights", "rivers", "land", "color", "mono"]


def same_map(a, b):
    return (a.seed, a.index) == (b.seed, b.index) and all(
        np.array_equal(getattr(a, name), getattr(b, name)) for name in ARRAYS + ["peaks"]
    )


@pytest.mark.parametrize("protocol", [2, pickle.HIGHEST_PROTOCOL])
def test_a_map_pickles_by_value(protocol):
    island = orvalis.make_map(7, 3)
    data = pickle.dumps(island, protocol=protocol)
    del island
    back = pickle.loads(data)
    assert same_map(back, orvalis.make_map(7, 3))
    assert back == orvalis.make_map(7, 3) and hash(back) == hash(orvalis.make_map(7, 3))
    # What was pickled is the map, not a recipe: its files are the original's.
    assert back.resample(33).heights.tobytes() == orvalis.make_map(7, 3).resample(33).heights.tobytes()


def test_a_resampled_map_pickles_and_copies_by_value():
    resampled = orvalis.make_map(7, 3).resample(33)
    for back in [pickle.loads(pickle.dumps(resampled)), copy.copy(resampled), copy.deepcopy(resampled)]:
        assert back.size == 33
        for name in ["heights", "land", "rivers"]:
            original, copied = getattr(resampled, name), getattr(back, name)
            assert copied.dtype == original.dtype and copied.tobytes() == original.tobytes(), name
            assert not copied.flags.writeable


@pytest.mark.parametrize(
    "state, message",
    [
        ((33,), "the state of an orvalis.Resampled is 4 values, not 1"),
        ((1, np.zeros((1, 1), np.float32), np.zeros((1, 1), bool), np.zeros((1, 1), bool)),
         "size must be a whole number from 2 to 8193, not '1'"),
        ((3, np.zeros((3, 3), np.float64), np.zeros((3, 3), bool), np.zeros((3, 3), bool)),
         "the state of an orvalis.Resampled has no heights array of its type and shape"),
        ((3, np.zeros((3, 3), np.float32), np.zeros((3, 3), bool), np.zeros((3, 2), bool)),
         "the state of an orvalis.Resampled has no rivers array of its type and shape"),
    ],
)
def test_a_resampled_state_is_checked(state, message):
    resampled = orvalis.Resampled.__new__(orvalis.Resampled)
    with pytest.raises(ValueError) as raised:
        resampled.__setstate__(state)
    assert str(raised.value) == message


def test_a_map_saves_the_same_files_after_a_round_trip(tmp_path):
    island = orvalis.make_map(9, 2)
    back = pickle.loads(pickle.dumps(island))
    options = dict(format="png", heights="pfm", masks=True, json=True, geojson=True)
    names = island.save(tmp_path / "a", **options)
    assert back.save(tmp_path / "b", **options) == names
    for name in names:
        assert (tmp_path / "a" / name).read_bytes() == (tmp_path / "b" / name).read_bytes(), name


def test_maps_compare_by_seed_number_and_contents():
    island = orvalis.make_map(7, 2)
    generator = orvalis.Generator(7)
    generator.make()
    assert island == generator.make()
    assert island != orvalis.make_map(7, 3)
    assert island != orvalis.make_map(8, 2)
    assert island != "map"
    assert len({island, orvalis.make_map(7, 2), orvalis.make_map(7, 3)}) == 2


@pytest.mark.parametrize("state, message", [
    ((7, 1), "the state of an orvalis.Map is 7 values, not 2"),
    ((7, 1, np.zeros((320, 320), np.float64)) + (np.zeros((320, 320), bool),) * 2
     + (np.zeros((320, 320, 3), np.uint8),) * 2, "the state of an orvalis.Map has no heights array of its type and shape"),
    ((7, 1, np.zeros((320, 320), np.float32)) + (np.zeros((320, 320), bool),) * 2
     + (np.zeros((320, 320), np.uint8),) * 2, "the state of an orvalis.Map has no color array of its type and shape"),
])
def test_a_broken_map_state_is_refused(state, message):
    island = orvalis.Map.__new__(orvalis.Map)
    with pytest.raises(ValueError) as raised:
        island.__setstate__(state)
    assert str(raised.value) == message


def test_a_generator_pickles_and_copies_with_its_place():
    generator = orvalis.Generator(11)
    for _ in range(3):
        generator.make()
    copies = [pickle.loads(pickle.dumps(generator)), copy.copy(generator), copy.deepcopy(generator)]
    expected = generator.make()
    for other in copies:
        assert other.seed == 11 and other.next_index == 4
        assert other.make() == expected


def test_a_map_copies_as_itself():
    island = orvalis.make_map(7)
    assert copy.copy(island) is island and copy.deepcopy([island])[0] is island


def test_module_functions_pickle_by_name():
    for function in (orvalis.make_map, orvalis.make_maps):
        assert pickle.loads(pickle.dumps(function)) is function


def test_other_processes_make_the_same_maps():
    calls = [(7, 1), (7, 5), (123, 2)]
    expected = [orvalis.make_map(*call) for call in calls]
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        maps = list(pool.map(orvalis.make_map, *zip(*calls)))
        stacks = pool.submit(orvalis.make_maps, 7, 3, jobs=1).result()
    assert maps == expected
    local = orvalis.make_maps(7, 3)
    assert all(stacks[name].tobytes() == local[name].tobytes() for name in local)


def test_joblib_runs_make_map_in_two_processes():
    joblib = pytest.importorskip("joblib")
    maps = joblib.Parallel(n_jobs=2, backend="loky")(
        joblib.delayed(orvalis.make_map)(7, index) for index in (1, 2, 3)
    )
    assert maps == [orvalis.make_map(7, index) for index in (1, 2, 3)]


def test_arrays_are_c_ordered_and_views_of_the_map():
    island = orvalis.make_map(7)
    resampled = island.resample(100)
    for name, array in [(name, getattr(island, name)) for name in ARRAYS] + [
        ("resampled " + name, getattr(resampled, name)) for name in ("heights", "land", "rivers")
    ]:
        assert array.flags.c_contiguous and not array.flags.writeable, name
        assert np.asarray(array) is array or np.shares_memory(np.asarray(array), array), name
        assert memoryview(array).c_contiguous, name
    assert island.color.strides == (960, 3, 1)
    # Two looks at the same array share its memory.
    assert np.shares_memory(island.heights, island.heights)
    # The rows run from the top: the peaks' records index the heights by [row, column].
    peak = island.peaks[0]
    assert island.heights[peak["row"], peak["column"]] == peak["height"]


def public_callables():
    yield orvalis.make_map
    yield orvalis.make_maps
    yield orvalis.Generator
    for cls in (orvalis.Map, orvalis.Generator, orvalis.Resampled):
        for name, member in vars(cls).items():
            if callable(member) and (not name.startswith("_") or name in ("_repr_png_", "__eq__", "__copy__", "__deepcopy__")):
                yield getattr(cls, name)


@pytest.mark.parametrize("function", list(public_callables()), ids=lambda f: f.__qualname__)
def test_every_function_and_method_has_a_signature(function):
    signature = inspect.signature(function)
    assert all(parameter.kind != parameter.VAR_POSITIONAL for parameter in signature.parameters.values())


def test_the_signatures_name_the_arguments():
    assert str(inspect.signature(orvalis.make_map)) == "(seed, index=1)"
    assert str(inspect.signature(orvalis.Generator)) == "(seed)"
    assert list(inspect.signature(orvalis.Map.save).parameters)[:3] == ["self", "folder", "format"]
    assert str(inspect.signature(orvalis.make_map(7).resample)) == "(size)"


def test_the_index_argument_is_the_index_property():
    assert orvalis.make_map(seed=7, index=2).index == 2


def test_a_notebook_shows_the_colour_map():
    from PIL import Image

    island = orvalis.make_map(7, 2)
    with Image.open(io.BytesIO(island._repr_png_())) as image:
        assert image.format == "PNG"
        assert np.array_equal(np.asarray(image.convert("RGB")), island.color)
    assert repr(island) == "<orvalis.Map seed=7 index=2>"


def stub_choices(name):
    """The strings of the Literal[...] named name in the stubs."""
    import ast
    import pathlib

    tree = ast.parse((pathlib.Path(orvalis.__file__).parent / "__init__.pyi").read_text())
    for node in tree.body:
        if isinstance(node, ast.Assign) and node.targets[0].id == name:
            return [element.value for element in node.value.slice.elts]
    raise LookupError(name)


@pytest.mark.parametrize("stub, keyword", [("PictureFormat", "format"), ("HeightFormat", "heights")])
def test_the_stubs_list_the_choices_that_save_takes(tmp_path, stub, keyword):
    with pytest.raises(ValueError) as raised:
        orvalis.make_map(7).save(tmp_path, **{keyword: "?"})
    listed = str(raised.value).split(" must be ")[1].split(", not ")[0]
    assert listed.replace(" or ", ", ").split(", ") == stub_choices(stub)

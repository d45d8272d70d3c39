"""The package installs: with `cmake --install` where Debian's python3 looks for it, and
with pip, into a virtual environment or as a wheel."""

import os
import pathlib
import shutil
import subprocess
import sys

import numpy as np
import pytest

import orvalis


def test_the_installed_package_imports_with_its_stubs(tmp_path, child_env):
    subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["ORVALIS_BUILD_DIR"],
                    "--prefix", str(tmp_path)], check=True, stdout=subprocess.DEVNULL)
    site = tmp_path / os.environ["ORVALIS_PYTHON_DIR"]
    assert {"__init__.py", "__init__.pyi", "py.typed"} <= set(os.listdir(site / "orvalis"))
    child_env["PYTHONPATH"] = str(site)
    script = "import orvalis; print(orvalis.__file__, orvalis.make_map(7).index)"
    result = subprocess.run([sys.executable, "-c", script], env=child_env, check=True,
                            capture_output=True, text=True)
    assert result.stdout == f"{site / 'orvalis' / '__init__.py'} 1\n"


def plain_env():
    """The environment for the builds and the environments' interpreters: without this
    test's sanitizer runtimes and without the build tree's package on the path."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("LD_PRELOAD", "PYTHONPATH", "ASAN_OPTIONS", "PYTHONDONTWRITEBYTECODE")}
    # At most three compilers at once: the other tests run beside this one.
    env["CMAKE_BUILD_PARALLEL_LEVEL"] = "3"
    return env


@pytest.fixture(scope="module")
def sources(tmp_path_factory):
    """A copy of the project's sources, since a build with setuptools writes beside them."""
    copy = tmp_path_factory.mktemp("sources") / "orvalis"
    source = pathlib.Path(os.environ["ORVALIS_SOURCE_DIR"])
    ignored = {source / name for name in os.listdir(source) if name.startswith((".", "build"))}
    shutil.copytree(source, copy, ignore=lambda folder, names: [
        name for name in names if pathlib.Path(folder) / name in ignored])
    return copy


@pytest.fixture(scope="module")
def wheel(sources, tmp_path_factory):
    """A wheel made by python3 -m build, offline, from Debian's setuptools."""
    dist = tmp_path_factory.mktemp("dist")
    subprocess.run(["/usr/bin/python3", "-m", "build", "--no-isolation", "--wheel", "--outdir",
                    str(dist), str(sources)], env=plain_env(), check=True,
                   stdout=subprocess.DEVNULL)
    (built,) = dist.glob("orvalis-*-cp3*-linux_*.whl")
    return built


def venv(folder):
    """A virtual environment that sees Debian's packages (numpy), and its python."""
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(folder)],
                   env=plain_env(), check=True)
    return folder / "bin" / "python"


def run_outside_the_tree(python, script, folder):
    return subprocess.run([str(python), "-c", script], cwd=folder, env=plain_env(),
                          check=True, capture_output=True, text=True).stdout


# Run in each environment: the package's place, and some of its maps as it makes them.
MAPS = """
import numpy as np, orvalis, sys
print(orvalis.__file__)
maps = orvalis.make_maps(7, 3, first=2, jobs=2, pictures=True)
island = orvalis.make_map(123, 4)
np.savez(sys.argv[1] if len(sys.argv) > 1 else "maps.npz", **maps,
         **{"map " + name: getattr(island, name) for name in ("heights", "color", "mono", "peaks")})
"""


def assert_the_build_trees_maps(path):
    expected = orvalis.make_maps(7, 3, first=2, jobs=2, pictures=True)
    island = orvalis.make_map(123, 4)
    expected.update({"map " + name: getattr(island, name) for name in ("heights", "color", "mono", "peaks")})
    with np.load(path) as made:
        assert sorted(made.files) == sorted(expected)
        for name, array in expected.items():
            assert made[name].tobytes() == array.tobytes(), name


def test_pip_installs_the_package_into_a_virtual_environment(sources, wheel, tmp_path):
    python = venv(tmp_path / "venv")
    # The wheel's CMake build is reused: only the install is new.
    subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index",
                    "--quiet", str(sources)], env=plain_env(), check=True)
    output = run_outside_the_tree(python, MAPS, tmp_path)
    site = tmp_path / "venv" / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}"
    assert output == f"{site / 'site-packages' / 'orvalis' / '__init__.py'}\n"
    assert_the_build_trees_maps(tmp_path / "maps.npz")


@pytest.fixture(scope="module")
def wheel_python(wheel, tmp_path_factory):
    """The python of a virtual environment with the wheel installed."""
    python = venv(tmp_path_factory.mktemp("wheel") / "venv")
    subprocess.run([str(python), "-m", "pip", "install", "--no-index", "--quiet", str(wheel)],
                   env=plain_env(), check=True)
    return python


def test_the_wheel_installs_into_another_environment_with_its_stubs(wheel_python, tmp_path):
    output = run_outside_the_tree(wheel_python, MAPS, tmp_path)
    package = pathlib.Path(output.strip()).parent
    assert package.is_relative_to(wheel_python.parent.parent)
    assert {"__init__.pyi", "py.typed"} <= set(os.listdir(package))
    assert_the_build_trees_maps(tmp_path / "maps.npz")


# Each row: the room an address-space limit leaves beside what the interpreter holds
# already, a call, and what it prints. Run by the wheel's module, built without the
# sanitizers, whose shadow memory alone needs more address space than any such limit.
LIMITED = [
    # Room for the runner's threads, with their stacks of a known size and their maps in
    # flight, though not for as many as asked at the system's default stack size: the run
    # makes the same maps.
    (120 << 20, "maps = orvalis.make_maps(7, 12, jobs=1024); np.savez(sys.argv[1], **maps)", ""),
    (64 << 20, "orvalis.make_maps(7, 5000)",
     "cannot make the arrays of maps 1 to 5000 of seed 7: not enough memory"),
]


@pytest.mark.parametrize("room, call, printed", LIMITED, ids=["many_threads_asked_for", "no_room_for_the_arrays"])
def test_an_address_space_limit_is_met_by_fewer_threads_or_a_memory_error(
        wheel_python, tmp_path, room, call, printed):
    script = f"""
import resource, sys
import numpy as np
import orvalis
size = int(open("/proc/self/status").read().split("VmSize:")[1].split()[0]) * 1024
resource.setrlimit(resource.RLIMIT_AS, (size + {room}, resource.RLIM_INFINITY))
try:
    {call}
except MemoryError as error:
    print(error)
"""
    result = subprocess.run([str(wheel_python), "-c", script, str(tmp_path / "maps.npz")],
                            cwd=tmp_path, env=plain_env(), capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == printed
    if not printed:
        expected = orvalis.make_maps(7, 12, jobs=1)
        with np.load(tmp_path / "maps.npz") as made:
            for name in expected:
                assert made[name].tobytes() == expected[name].tobytes(), name

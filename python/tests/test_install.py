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


def test_the_wheel_installs_into_another_environment_with_its_stubs(wheel, tmp_path):
    python = venv(tmp_path / "venv")
    subprocess.run([str(python), "-m", "pip", "install", "--no-index", "--quiet", str(wheel)],
                   env=plain_env(), check=True)
    output = run_outside_the_tree(python, MAPS, tmp_path)
    package = pathlib.Path(output.strip()).parent
    assert package.is_relative_to(tmp_path / "venv")
    assert {"__init__.pyi", "py.typed"} <= set(os.listdir(package))
    assert_the_build_trees_maps(tmp_path / "maps.npz")

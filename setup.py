"""The orvalis Python package, for pip and python3 -m build.

The extension is the project's own CMake target, orvalis_python, built in Release for
the interpreter that runs this script; setuptools packs it with the package's Python
files and stubs. What the module needs to build (CMake, a C++20 compiler, Qt 6,
pybind11, oneTBB, OpenEXR) is named in scripts/setup.sh.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).parent.resolve()


def project_version():
    """The version in the top CMakeLists.txt, the one place it is written."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(Orvalis VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Builds the extension with CMake, in a folder below setuptools' own that a second
    build reuses."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        # The interpreter itself rather than a virtual environment's link to it, so that
        # builds from any environment of one interpreter share the CMake build.
        python = os.path.realpath(sys.executable)
        subprocess.run(
            ["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
             f"-DPython3_EXECUTABLE={python}", "-DORVALIS_BUILD_TESTS=OFF",
             "-DORVALIS_BUILD_BENCH=OFF", "-DORVALIS_BUILD_WEB=OFF"],
            check=True)
        # The stubs are made at build time, from the table of the map's files.
        command = ["cmake", "--build", str(build), "--target", "orvalis_python",
                   "orvalis_python_stubs"]
        if self.parallel:
            command += ["--parallel", str(self.parallel)]
        subprocess.run(command, check=True)
        (built,) = (build / "python" / "orvalis").glob("_orvalis.*.so")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)
        shutil.copyfile(build / "python" / "orvalis" / "__init__.pyi",
                        target.parent / "__init__.pyi")


setup(
    version=project_version(),
    packages=["orvalis"],
    package_dir={"": "python"},
    package_data={"orvalis": ["py.typed"]},
    ext_modules=[Extension("orvalis._orvalis", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)

"""`cmake --install` puts the package where Debian's python3 looks for it."""

import os
import subprocess
import sys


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

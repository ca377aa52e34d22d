"""The package installs offline with pip into a fresh virtual environment,
and the README's example runs from there against the simulator."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path
from typing import Any

from peers import REPOSITORY, Simulator

# Debian's interpreter: its python3-setuptools is the only build backend
# there is offline. A copied interpreter (--copies) keeps the example's
# Api.log, written beside the running executable, inside the environment.
PYTHON = os.environ.get("VANTOR_PYTHON", "/usr/bin/python3")
LIBRARIES = os.environ.get("VANTOR_LIBRARY_PATH", str(REPOSITORY / "build" / "lib"))
EXAMPLE_OUTPUT = """\
holding registers 100-101: [1234, 5678]
coils 10-12: [True, False, True]
float in registers 200-201: 3.25
vorn type 45, element 300: -100000
batch list: [True, 1234, -100000]
registers 5010-5011 in the worker's image: 123456
"""


def run(*command: str, **options: Any) -> subprocess.CompletedProcess[str]:
    done = subprocess.run(command, capture_output=True, text=True, timeout=240, **options)
    assert done.returncode == 0, f"{command}:\n{done.stdout}\n{done.stderr}"
    return done


def test_pip_installs_the_package_offline_and_the_example_runs(tmp_path: Path) -> None:
    environment = tmp_path / "venv"
    run(PYTHON, "-m", "venv", "--system-site-packages", "--copies", str(environment))
    python = str(environment / "bin" / "python3")
    # A copy of the sources: pip builds in the folder it is given.
    source = tmp_path / "source"
    shutil.copytree(REPOSITORY / "python", source, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "VANTOR_LIBRARY_PATH")}
    env["PIP_NO_CACHE_DIR"] = "1"
    run(python, "-m", "pip", "install", "--no-build-isolation", "--no-index", str(source), cwd=tmp_path, env=env)

    installed = run(python, "-c", "import vantor, os; print(os.path.dirname(vantor.__file__))", cwd=tmp_path, env=env)
    package = Path(installed.stdout.strip())
    assert package.is_relative_to(environment) and (package / "py.typed").is_file()

    simulator = Simulator()
    try:
        env["VANTOR_LIBRARY_PATH"] = LIBRARIES
        example = REPOSITORY / "examples" / "python_client.py"
        done = run(python, str(example), "127.0.0.1", str(simulator.port), cwd=tmp_path, env=env)
    finally:
        simulator.stop()
    assert done.stdout == EXAMPLE_OUTPUT

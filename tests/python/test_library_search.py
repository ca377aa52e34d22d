"""Where the binding finds the libraries, in which order, and that libmerrow
binds to the very copy of libvantor the binding loaded. Each case runs in a
process of its own: a process loads the libraries once."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Any, Optional

import pytest

from peers import REPOSITORY

LIBRARIES = Path(os.environ.get("VANTOR_LIBRARY_PATH", str(REPOSITORY / "build" / "lib")))

# Loads the libraries, then reports where from, which files of them the
# process maps, and whether a refusal recorded by libmerrow shows in the
# libvantor the binding loaded.
PROBE = r"""
import json, os, sys
import vantor
from vantor._library import libraries
try:
    paths = vantor.load_library(sys.argv[1] if len(sys.argv) > 1 else None)
except vantor.LibraryError as error:
    print(json.dumps({"error": str(error)}))
    sys.exit(0)
lib = libraries()
lib.mbtcpSetLastError(0)
lib.Vorn_Read_Soft_Elem(99, 0, 1, None, 0)
with open("/proc/self/maps") as maps:
    mapped = sorted({os.path.realpath(line.split()[-1]) for line in maps if "libvantor" in line or "libmerrow" in line})
print(json.dumps({"paths": paths, "mapped": mapped, "merrow_reason": lib.mbtcpLastError()}))
"""


def copy_libraries(folder: Path) -> Path:
    folder.mkdir(parents=True)
    for name in ("libvantor.so.1", "libmerrow.so.1"):
        shutil.copy(LIBRARIES / name, folder / name)
    return folder


def copy_package(root: Path) -> Path:
    """The package's source in a tree of its own, as python/ sits in the repository."""
    shutil.copytree(REPOSITORY / "python" / "vantor", root / "python" / "vantor")
    shutil.copy(REPOSITORY / "python" / "pyproject.toml", root / "python")
    return root / "python"


def probe(package: Path, cwd: Path, folder: Optional[Path] = None, **environment: str) -> dict[str, Any]:
    env = {k: v for k, v in os.environ.items() if k not in ("VANTOR_LIBRARY_PATH", "LD_LIBRARY_PATH")}
    env.update(environment, PYTHONPATH=str(package))
    arguments = [str(folder)] if folder is not None else []
    done = subprocess.run(
        [sys.executable, "-c", PROBE, *arguments], cwd=cwd, env=env, capture_output=True, text=True, timeout=60
    )
    assert done.returncode == 0, done.stderr
    result: dict[str, Any] = json.loads(done.stdout)
    return result


def loaded_from(result: dict[str, Any], folder: Path) -> bool:
    """Both libraries, and only those copies, come from ``folder``."""
    real = os.path.realpath(folder)
    return (
        "error" not in result
        and [os.path.dirname(os.path.realpath(p)) for p in result["paths"]] == [real, real]
        and len(result["mapped"]) == 2
        and all(os.path.dirname(m) == real for m in result["mapped"])
    )


# libmerrow refuses a soft-element call before any link: the link flag is clear.
NOT_CONNECTED = 2 << 16


@pytest.fixture
def tree(tmp_path: Path) -> dict[str, Path]:
    return {
        "given": copy_libraries(tmp_path / "given"),
        "environment": copy_libraries(tmp_path / "environment"),
        "system": copy_libraries(tmp_path / "system"),
        "package": copy_package(tmp_path / "source"),
        "lone package": copy_package(tmp_path / "lone"),
        "build": copy_libraries(tmp_path / "source" / "build" / "lib"),
        "cwd": tmp_path,
    }


def test_a_folder_given_comes_before_the_environment(tree: dict[str, Path]) -> None:
    result = probe(tree["package"], tree["cwd"], tree["given"], VANTOR_LIBRARY_PATH=str(tree["environment"]))
    assert loaded_from(result, tree["given"]), result


def test_the_environment_comes_before_the_build_tree(tree: dict[str, Path]) -> None:
    result = probe(tree["package"], tree["cwd"], VANTOR_LIBRARY_PATH=str(tree["environment"]))
    assert loaded_from(result, tree["environment"]), result


def test_the_build_tree_comes_before_the_system(tree: dict[str, Path]) -> None:
    result = probe(tree["package"], tree["cwd"], LD_LIBRARY_PATH=str(tree["system"]))
    assert loaded_from(result, tree["build"]), result


def test_the_system_search_comes_last(tree: dict[str, Path]) -> None:
    result = probe(tree["lone package"], tree["cwd"], LD_LIBRARY_PATH=str(tree["system"]))
    assert result.get("paths") == ["libvantor.so.1", "libmerrow.so.1"], result
    assert all(os.path.dirname(m) == os.path.realpath(tree["system"]) for m in result["mapped"]), result


def test_places_without_the_libraries_are_passed_over(tree: dict[str, Path]) -> None:
    empty = tree["cwd"] / "empty"
    empty.mkdir()
    result = probe(tree["package"], tree["cwd"], empty, VANTOR_LIBRARY_PATH=str(tree["environment"]))
    assert loaded_from(result, tree["environment"]), result


def test_libmerrow_binds_to_the_libvantor_loaded(tree: dict[str, Path]) -> None:
    # Another copy first on the loader's own path: libmerrow must still take
    # the one the binding loaded, or its refusals would not show there.
    result = probe(
        tree["package"], tree["cwd"], VANTOR_LIBRARY_PATH=str(tree["environment"]), LD_LIBRARY_PATH=str(tree["system"])
    )
    assert loaded_from(result, tree["environment"]), result
    assert result["merrow_reason"] == NOT_CONNECTED


def test_missing_libraries_are_one_error_naming_every_place(tree: dict[str, Path]) -> None:
    empty = tree["cwd"] / "empty"
    empty.mkdir()
    result = probe(tree["lone package"], tree["cwd"], empty)
    message = result["error"]
    assert str(empty) in message
    assert "VANTOR_LIBRARY_PATH: not set" in message
    assert str(tree["lone package"].parent / "build" / "lib") in message
    assert "the system's library search" in message
    assert "libvantor.so.1" in message

"""Finds libvantor and libmerrow, loads them, and declares the calls the
binding makes.

Search order, the first place that holds both libraries wins:
  1. the folder given to load_library();
  2. the folder named by the environment variable VANTOR_LIBRARY_PATH;
  3. the build tree, when the package is used from its source tree
     (build/lib beside python/);
  4. the system's library search (LD_LIBRARY_PATH, the loader's cache).
libvantor is loaded first, by absolute path: libmerrow names libvantor by its
soname, and the loader hands it the copy already loaded under that soname.
Loaded the other way round, libmerrow could bind to another copy found on the
loader's own path, and the two libraries would keep two connection tables.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Optional, Union

from vantor.errors import LibraryError

ENVIRONMENT_VARIABLE = "VANTOR_LIBRARY_PATH"


def _file_names() -> tuple[tuple[str, ...], tuple[str, ...]]:
    """The file names of libvantor and libmerrow on this platform, the
    preferred one first."""
    if sys.platform == "win32":
        return ("vantor.dll",), ("merrow.dll",)
    if sys.platform == "darwin":
        return ("libvantor.1.dylib", "libvantor.dylib"), ("libmerrow.1.dylib", "libmerrow.dylib")
    return ("libvantor.so.1", "libvantor.so"), ("libmerrow.so.1", "libmerrow.so")


# The C++ exports go by the names their compiler gave them: the Itanium ABI's
# on Linux (as `nm -D` shows them), Microsoft's on Windows, which differ
# between 64-bit and 32-bit (docs/windows-hosts.md lists them).
_DECORATED_NAMES: dict[str, dict[str, str]] = {
    "WriteMotionCmd": {
        "posix": "_Z14WriteMotionCmdPiPttti",
        "win64": "?WriteMotionCmd@@YAHPEAHPEAGGGH@Z",
        "win32": "?WriteMotionCmd@@YAHPAHPAGGGH@Z",
    },
    "VORN_Set_Batch_Reg_Info": {
        "posix": "_Z23VORN_Set_Batch_Reg_InfoP12BatchRegInfoii",
        "win64": "?VORN_Set_Batch_Reg_Info@@YAHPEAUBatchRegInfo@@HH@Z",
        "win32": "?VORN_Set_Batch_Reg_Info@@YAHPAUBatchRegInfo@@HH@Z",
    },
    "VORN_Read_Batch_Reg_Info": {
        "posix": "_Z24VORN_Read_Batch_Reg_InfoP12BatchRegInfoii",
        "win64": "?VORN_Read_Batch_Reg_Info@@YAHPEAUBatchRegInfo@@HH@Z",
        "win32": "?VORN_Read_Batch_Reg_Info@@YAHPAUBatchRegInfo@@HH@Z",
    },
}


def exported_name(name: str) -> str:
    """The name under which a call is exported on this platform."""
    names = _DECORATED_NAMES.get(name)
    if names is None:
        return name
    if sys.platform != "win32":
        return names["posix"]
    return names["win64" if ctypes.sizeof(ctypes.c_void_p) == 8 else "win32"]


class BatchRegInfo(ctypes.Structure):
    """One entry of a Vorn batch list, as merrow.h declares it."""

    _fields_ = [("nType", ctypes.c_int), ("nIndex", ctypes.c_int), ("nValue", ctypes.c_int)]


_int = ctypes.c_int
_bytes = ctypes.POINTER(ctypes.c_ubyte)
_words = ctypes.POINTER(ctypes.c_ushort)
_ints = ctypes.POINTER(ctypes.c_int)
_read: list[Any] = [_int, _int, _int, _int, _bytes, _ints]
_write_one: list[Any] = [_int, _int, _int, _int, _int, _bytes, _ints]
_write_many: list[Any] = [_int, _int, _int, _int, _words, _bytes, _ints]
_soft_elements: list[Any] = [_int, _int, _int, ctypes.c_void_p, _int]
_batch: list[Any] = [ctypes.POINTER(BatchRegInfo), _int, _int]

# Every call the binding makes: (name, result type, parameter types).
_VANTOR_CALLS: list[tuple[str, Any, list[Any]]] = [
    ("mbtcpClose", _int, [_int]),
    ("mbtcpSetDelay", _int, [_int, _int]),
    ("mbtcpSetTimeout", _int, [_int, _int]),
    ("mbtcpfcn01", _int, _read),
    ("mbtcpfcn02", _int, _read),
    ("mbtcpfcn03", _int, _read),
    ("mbtcpfcn04", _int, _read),
    ("mbtcpfcn05", _int, _write_one),
    ("mbtcpfcn06", _int, _write_one),
    ("mbtcpfcn15", _int, _write_many),
    ("mbtcpfcn16", _int, _write_many),
    ("mbtcpLastError", _int, []),
    ("mbtcpErrorText", ctypes.c_char_p, [_int]),
    ("mbtcpSetLastError", None, [_int]),
    ("StartApiExProcess", _int, [_int, _int, _int, _int]),
    ("CopyPlcDataFromLocalBuf", _int, [_int, _int, _bytes, _int]),
    ("SetCoilState", _int, [_int, _int, _int]),
    ("SetWord", _int, [_int, _int, _int]),
    ("SetDoubleWord", _int, [_int, _int, _int]),
    ("_SetAxisNum", _int, [ctypes.c_ushort, _int]),
    ("WriteMotionCmd", _int, [_ints, _words, ctypes.c_ushort, ctypes.c_ushort, _int]),
]
_MERROW_CALLS: list[tuple[str, Any, list[Any]]] = [
    ("Init_ETH_String", _int, [ctypes.c_char_p, _int, _int]),
    ("VORN_Set_Batch_Reg_Info", _int, _batch),
    ("VORN_Read_Batch_Reg_Info", _int, _batch),
] + [
    (f"{family}_{operation}_Soft_Elem{suffix}", _int, _soft_elements)
    for family in ("Vorn", "Zelt")
    for operation in ("Read", "Write")
    for suffix in ("", "_Int32", "_UInt32", "_Float")
]


class Libraries:
    """The two loaded libraries; each declared call is an attribute under
    its plain name (``lib.mbtcpfcn03``, ``lib.WriteMotionCmd``)."""

    def __init__(self, vantor: ctypes.CDLL, merrow: ctypes.CDLL, paths: tuple[str, str]) -> None:
        self.paths = paths
        for library, calls in ((vantor, _VANTOR_CALLS), (merrow, _MERROW_CALLS)):
            for name, result, parameters in calls:
                try:
                    function = getattr(library, exported_name(name))
                except AttributeError:
                    raise LibraryError(
                        f"{library._name} exports no {exported_name(name)} ({name}): "
                        "it is not the libvantor/libmerrow this binding was made for"
                    ) from None
                function.restype = result
                function.argtypes = parameters
                setattr(self, name, function)

    def __getattr__(self, name: str) -> Callable[..., Any]:
        # Only reached for a name the tables above do not declare.
        raise AttributeError(f"the binding declares no call {name}")


@dataclass(frozen=True)
class _Place:
    description: str
    folder: Optional[Path]  # None: the system's search


def _places(folder: Union[str, "os.PathLike[str]", None]) -> tuple[list[_Place], list[str]]:
    """The places to search, in order, and notes on places that were skipped."""
    places: list[_Place] = []
    skipped: list[str] = []
    if folder is not None:
        places.append(_Place(f"the folder given, {os.fspath(folder)}", Path(folder)))
    environment = os.environ.get(ENVIRONMENT_VARIABLE)
    if environment:
        places.append(_Place(f"{ENVIRONMENT_VARIABLE}={environment}", Path(environment)))
    else:
        skipped.append(f"{ENVIRONMENT_VARIABLE}: not set")
    source = Path(__file__).resolve().parent.parent
    if (source / "pyproject.toml").is_file():
        build = source.parent / "build" / "lib"
        places.append(_Place(f"the build tree, {build}", build))
    else:
        skipped.append("the build tree: the package is installed, not in a source tree")
    places.append(_Place("the system's library search", None))
    return places, skipped


def _load(name: str) -> ctypes.CDLL:
    return ctypes.CDLL(name)


def _load_from_folder(folder: Path) -> Optional[tuple[ctypes.CDLL, ctypes.CDLL, tuple[str, str]]]:
    vantor_names, merrow_names = _file_names()
    vantor_file = next((folder / n for n in vantor_names if (folder / n).is_file()), None)
    merrow_file = next((folder / n for n in merrow_names if (folder / n).is_file()), None)
    if vantor_file is None or merrow_file is None:
        return None
    # Absolute, but not resolved: the names stay those of the sonames' links.
    vantor_path, merrow_path = os.path.abspath(vantor_file), os.path.abspath(merrow_file)
    if sys.platform == "win32":
        os.add_dll_directory(os.path.abspath(folder))
    try:
        vantor = _load(vantor_path)
        merrow = _load(merrow_path)
    except OSError as error:
        raise LibraryError(f"found the libraries in {folder} but could not load them: {error}") from None
    return vantor, merrow, (vantor_path, merrow_path)


def _load_from_system() -> Optional[tuple[ctypes.CDLL, ctypes.CDLL, tuple[str, str]]]:
    vantor_names, merrow_names = _file_names()
    for vantor_name, merrow_name in zip(
        vantor_names + tuple(filter(None, [ctypes.util.find_library("vantor")])),
        merrow_names + tuple(filter(None, [ctypes.util.find_library("merrow")])),
    ):
        try:
            vantor = _load(vantor_name)
        except OSError:
            continue
        try:
            merrow = _load(merrow_name)
        except OSError as error:
            raise LibraryError(f"the system's search found {vantor_name} but not libmerrow: {error}") from None
        return vantor, merrow, (vantor_name, merrow_name)
    return None


def _search(folder: Union[str, "os.PathLike[str]", None]) -> Libraries:
    places, notes = _places(folder)
    vantor_names, merrow_names = _file_names()
    for place in places:
        found = _load_from_system() if place.folder is None else _load_from_folder(place.folder)
        if found is not None:
            return Libraries(*found)
        notes.append(f"{place.description}: no {vantor_names[0]} and {merrow_names[0]} there")
    raise LibraryError(
        "cannot find libvantor and libmerrow; looked in:\n  "
        + "\n  ".join(notes)
        + f"\nBuild them (bash scripts/build), then set {ENVIRONMENT_VARIABLE} to the folder that holds "
        "both, pass it to vantor.load_library(), or install them (cmake --install)."
    )


_lock = threading.Lock()
_loaded: Optional[Libraries] = None


def load_library(folder: Union[str, "os.PathLike[str]", None] = None) -> tuple[str, str]:
    """Loads libvantor and libmerrow, once per process, and returns the two
    paths (or, from the system's search, names) they were loaded from.

    ``folder``, when given, is searched first (see the module's search order).
    A process holds one copy of the libraries: once they are loaded, a call
    naming another folder raises RuntimeError. Client() calls this itself
    when it has not been called. Raises LibraryError naming every place
    searched when the libraries are not found.
    """
    return _libraries(folder).paths


def _libraries(folder: Union[str, "os.PathLike[str]", None] = None) -> Libraries:
    global _loaded
    with _lock:
        if _loaded is None:
            _loaded = _search(folder)
        elif folder is not None and os.path.abspath(folder) != os.path.dirname(_loaded.paths[0]):
            raise RuntimeError(f"the libraries are loaded already, from {_loaded.paths[0]}")
        return _loaded


def libraries() -> Libraries:
    """The loaded libraries, loading them from the default places if needed."""
    return _libraries(None)

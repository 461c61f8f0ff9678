"""Finds and loads the native library and declares its eight exports.

The library is looked up once, on first use: the path in ORVANE_LIBRARY,
then the file beside this package (a wheel carries it there), then the
system's loader by name.
"""
from __future__ import annotations

import ctypes
import os
import sys
import threading
from typing import Any, List, Optional

_WINDOWS = sys.platform == "win32"
LIBRARY_FILE = "Orvane.dll" if _WINDOWS else "libOrvane.so"
# A Linux host with only the run-time files has the versioned name alone.
_SYSTEM_NAMES = ["Orvane.dll"] if _WINDOWS else ["libOrvane.so.0", "libOrvane.so"]

# ParseTuningData rewrites the process-wide constant table, which
# GetXmlConstantValue reads: every call of either runs under this lock, and a
# constant is copied out before it is released.
constant_table_lock = threading.Lock()

_load_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None
_library_path: Optional[str] = None
# Handles from os.add_dll_directory stay open while the library is loaded.
_dll_directories: List[Any] = []


def _open(path: str) -> ctypes.CDLL:
    if _WINDOWS and os.path.isabs(path):
        _dll_directories.append(os.add_dll_directory(os.path.dirname(path)))  # type: ignore[attr-defined]
    return ctypes.CDLL(path)


def _find_and_open() -> ctypes.CDLL:
    global _library_path
    configured = os.environ.get("ORVANE_LIBRARY")
    if configured:
        path = os.path.abspath(configured)
        try:
            library = _open(path)
        except OSError as error:
            raise OSError(f"ORVANE_LIBRARY names {path!r}, which does not load: {error}") from error
        _library_path = path
        return library
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_FILE)
    if os.path.exists(beside):
        library = _open(beside)
        _library_path = beside
        return library
    failures = []
    for name in _SYSTEM_NAMES:
        try:
            library = ctypes.CDLL(name)
        except OSError as error:
            failures.append(f"{name}: {error}")
            continue
        _library_path = name
        return library
    raise OSError(
        "the Orvane library was not found: set ORVANE_LIBRARY to its path, or install it where the "
        "system's loader finds it (" + "; ".join(failures) + ")")


def _declare(library: ctypes.CDLL) -> None:
    text = ctypes.c_char_p
    handle = ctypes.c_void_p
    size = ctypes.c_int32
    # Results are taken as addresses, not as c_char_p, so that the library's
    # own pointer is kept for FreeBuffer.
    prototypes = {
        "OpenTuningFile": (handle, [text]),
        "CloseTuningFile": (None, [handle]),
        "FreeBuffer": (None, [ctypes.c_void_p]),
        "GetFormatVersion": (None, [text, ctypes.c_void_p, size]),
        "GetBrandAndModel": (None, [text, ctypes.c_void_p, size, ctypes.c_void_p, size]),
        "ParseSettings": (ctypes.c_void_p, [handle]),
        "ParseTuningData": (ctypes.c_void_p, [handle, text, text, text, text, text]),
        "GetXmlConstantValue": (ctypes.c_void_p, [text]),
    }
    for name, (result, arguments) in prototypes.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments


def library() -> ctypes.CDLL:
    """The loaded library, loading it on the first call."""
    global _library
    with _load_lock:
        if _library is None:
            loaded = _find_and_open()
            _declare(loaded)
            _library = loaded
        return _library


def library_path() -> Optional[str]:
    """Where the loaded library came from (a path, or the name the loader was given)."""
    return _library_path


def take_text(address: int) -> bytes:
    """Copies a text the library returned and releases it with FreeBuffer."""
    try:
        return ctypes.string_at(address)
    finally:
        library().FreeBuffer(address)

"""Reads device tuning files through the Orvane library.

    with orvane.Document("device.xml") as document:
        print(document.settings())
        tuning = document.tuning("speaker", "music")
        print(tuning.frequency, tuning.sections["tuning-cp"])

Texts from the library are 8-bit bytes. The str methods decode them as UTF-8
with "surrogateescape", so a byte that is not UTF-8 survives a round trip
(``text.encode("utf-8", "surrogateescape")`` gives the bytes back); each has
a twin that returns the bytes. Paths, selectors and names go to the library
as UTF-8, encoded the same way.

Tuning queries and constant lookups share one process-wide lock, so they may
be called from any number of threads. Other programs in the same process
that call the library directly do not take that lock.
"""
from __future__ import annotations

import contextlib
import ctypes
import os
import threading
import weakref
from dataclasses import dataclass
from typing import Dict, Iterator, List, Optional, Tuple, Union

from . import _native

__all__ = [
    "Document",
    "OpenError",
    "OrvaneError",
    "QueryError",
    "Tuning",
    "brand_and_model",
    "constant",
    "format_version",
]

__version__ = "0.1.0"

PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
TextArgument = Union[str, bytes]

# The header queries' first buffer; a value that does not fit is asked for
# again with room for the whole file.
_HEADER_BUFFER_SIZE = 4096
_INT32_MAX = 2**31 - 1


class OrvaneError(Exception):
    """Base class of the errors this package raises for the library's answers."""


class OpenError(OrvaneError):
    """The tuning file did not open."""


class QueryError(OrvaneError):
    """A query on an open document gave no text."""


def _encode(value: TextArgument, what: str) -> bytes:
    if isinstance(value, str):
        encoded = value.encode("utf-8", "surrogateescape")
    elif isinstance(value, bytes):
        encoded = value
    else:
        raise TypeError(f"{what} must be str or bytes, not {type(value).__name__}")
    if b"\0" in encoded:
        # The library reads up to the first NUL: the rest would be dropped
        # silently and name another file or value.
        raise ValueError(f"{what} holds a NUL character")
    return encoded


def _encode_path(path: PathArgument) -> bytes:
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"path must be str, bytes or os.PathLike, not {type(path).__name__}")
    return _encode(os.fspath(path), "path")


def _decode(data: bytes) -> str:
    return data.decode("utf-8", "surrogateescape")


def _parse_settings(text: str) -> Dict[str, str]:
    # A line without "=" continues the value before it: a value may hold a
    # CR LF of its own. A repeated name keeps its first value, as every
    # lookup by name in the library does; settings_text() has every line.
    settings: Dict[str, str] = {}
    entries: List[List[str]] = []
    for line in text.split("\r\n") if text else []:
        if "=" in line or not entries:
            entries.append(list(line.partition("=")[::2]))
        else:
            entries[-1][1] += "\r\n" + line
    for name, value in entries:
        settings.setdefault(name, value)
    return settings


@dataclass(frozen=True)
class Tuning:
    """The tuning of one endpoint and profile.

    ``sections`` maps each section name ("tuning-cp", "tuning-vlldp") to its
    entries in document order; a section the profile lacks is absent. A
    repeated entry name keeps its first value; ``text`` is the library's
    whole answer, lines separated by CR LF.
    """

    frequency: str
    sections: Dict[str, Dict[str, str]]
    text: str


def _parse_tuning(text: str) -> Tuning:
    lines = text.split("\r\n")
    frequency = lines[0].partition("=")[2]
    sections: Dict[str, Dict[str, str]] = {}
    entries: Optional[Dict[str, str]] = None
    last: Optional[str] = None
    index = 1
    while index < len(lines):
        line = lines[index]
        following = lines[index + 1] if index + 1 < len(lines) else None
        if line == "" and following is not None and following.startswith("[") and following.endswith("] :"):
            entries = sections.setdefault(following[1:-3], {})
            last = None
            index += 2
            continue
        if entries is not None and "=" in line:
            name, value = line.split("=", 1)
            if name not in entries:
                entries[name] = value
                last = name
            else:
                last = None
        elif entries is not None and last is not None:
            entries[last] += "\r\n" + line
        elif entries is None:
            frequency += "\r\n" + line
        index += 1
    return Tuning(frequency=frequency, sections=sections, text=text)


class Document:
    """An open tuning file.

    ``path`` is a str, bytes or os.PathLike; a str goes to the library as
    UTF-8. Raises OpenError when the file does not open. Use it as a context
    manager or call close(); a document that is never closed is closed when
    it is collected. Any method after close() raises ValueError.
    """

    def __init__(self, path: PathArgument) -> None:
        encoded = _encode_path(path)
        library = _native.library()
        handle = library.OpenTuningFile(encoded)
        if not handle:
            raise OpenError(
                f"cannot open tuning file {_decode(encoded)!r}: the path is not well-formed UTF-8, "
                "the file is missing, unreadable, a directory or 4 GiB or larger, its text is not a "
                "well-formed document, or memory ran out")
        self._handle: Optional[int] = handle
        # close() waits for calls on other threads to finish with the handle.
        self._state = threading.Condition()
        self._users = 0
        self._finalizer = weakref.finalize(self, library.CloseTuningFile, handle)

    def __enter__(self) -> "Document":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        """True after close()."""
        return self._handle is None

    def close(self) -> None:
        """Closes the document. Calling it again does nothing."""
        with self._state:
            if self._handle is None:
                return
            self._handle = None
            while self._users:
                self._state.wait()
        self._finalizer()

    @contextlib.contextmanager
    def _use(self) -> Iterator[int]:
        with self._state:
            if self._handle is None:
                raise ValueError("the document is closed")
            self._users += 1
            handle = self._handle
        try:
            yield handle
        finally:
            with self._state:
                self._users -= 1
                if not self._users:
                    self._state.notify_all()

    def settings_bytes(self) -> bytes:
        """The settings as the library gives them: "name=value" lines, CR LF between them.

        Raises QueryError when there are none to give.
        """
        library = _native.library()
        with self._use() as handle:
            address = library.ParseSettings(handle)
        if not address:
            raise QueryError(
                'no settings: the root is not "device_data", it has no "setting" element, a setting '
                'has no "value" attribute, or memory ran out')
        return _native.take_text(address)

    def settings_text(self) -> str:
        """The settings text, decoded (see settings_bytes())."""
        return _decode(self.settings_bytes())

    def settings(self) -> Dict[str, str]:
        """The settings as a dict from name to value, in document order.

        A "setting" element without children gives an empty dict. A repeated
        name keeps its first value.
        """
        return _parse_settings(self.settings_text())

    def tuning_bytes(self, type: TextArgument, profile: TextArgument, mode: TextArgument = "",
                     brand: TextArgument = "", model: TextArgument = "") -> bytes:
        """The tuning text of the first endpoint of ``type`` (and of ``mode``,
        ``brand`` and ``model`` where these are not empty) that has a profile
        of type ``profile``, as bytes.

        Raises QueryError when nothing matches, the constant table holds no
        "frequency", or a preset names a missing constant.
        """
        arguments = [_encode(type, "type"), _encode(mode, "mode"), _encode(brand, "brand"),
                     _encode(model, "model"), _encode(profile, "profile")]
        library = _native.library()
        with self._use() as handle:
            with _native.constant_table_lock:
                address = library.ParseTuningData(handle, *arguments)
        if not address:
            raise QueryError(
                f"no tuning for type={_decode(arguments[0])!r}, profile={_decode(arguments[4])!r}: "
                "no endpoint and profile match, the constant table holds no \"frequency\", a preset "
                "names a missing constant, or memory ran out")
        return _native.take_text(address)

    def tuning(self, type: TextArgument, profile: TextArgument, mode: TextArgument = "",
               brand: TextArgument = "", model: TextArgument = "") -> Tuning:
        """The tuning of one endpoint and profile (see tuning_bytes())."""
        return _parse_tuning(_decode(self.tuning_bytes(type, profile, mode, brand, model)))


def constant_bytes(name: TextArgument) -> Optional[bytes]:
    """The value of a constant loaded by the tuning queries so far, or None."""
    encoded = _encode(name, "name")
    library = _native.library()
    with _native.constant_table_lock:
        address = library.GetXmlConstantValue(encoded)
        return None if not address else ctypes.string_at(address)


def constant(name: TextArgument) -> Optional[str]:
    """The value of a constant, decoded, or None (see constant_bytes())."""
    value = constant_bytes(name)
    return None if value is None else _decode(value)


def _header_buffer(size: int) -> ctypes.Array:  # type: ignore[type-arg]
    # No NUL anywhere: a buffer that still holds none was left untouched.
    return ctypes.create_string_buffer(b"\xff" * size, size)


def _header_answer(buffer: ctypes.Array) -> Optional[bytes]:  # type: ignore[type-arg]
    raw = buffer.raw
    end = raw.find(b"\0")
    return None if end < 0 else raw[:end]


def _retry_size(path: bytes) -> int:
    try:
        return min(os.stat(path).st_size + 1, _INT32_MAX)
    except OSError:
        return 0


def format_version(path: PathArgument) -> Optional[str]:
    """The "value" of the root's first "xml_version" element.

    None when there is none (also when the file does not open or its root is
    not "device_data"); an empty value gives "".
    """
    encoded = _encode_path(path)
    library = _native.library()
    buffer = _header_buffer(_HEADER_BUFFER_SIZE)
    library.GetFormatVersion(encoded, buffer, _HEADER_BUFFER_SIZE)
    value = _header_answer(buffer)
    if value == b"":
        # Empty, or too long for the buffer: a value is never longer than its file.
        size = _retry_size(encoded)
        if size > _HEADER_BUFFER_SIZE:
            buffer = _header_buffer(size)
            library.GetFormatVersion(encoded, buffer, size)
            value = _header_answer(buffer)
    return None if value is None else _decode(value)


def brand_and_model(path: PathArgument) -> Tuple[Optional[str], Optional[str]]:
    """The "brand" and "model" of the root's first "endpoint" element.

    Either is None when it is missing; without a brand both are None.
    """
    encoded = _encode_path(path)
    library = _native.library()
    size = _HEADER_BUFFER_SIZE
    brand, model = _header_buffer(size), _header_buffer(size)
    library.GetBrandAndModel(encoded, brand, size, model, size)
    answers = _header_answer(brand), _header_answer(model)
    if b"" in answers:
        retry = _retry_size(encoded)
        if retry > size:
            brand, model = _header_buffer(retry), _header_buffer(retry)
            library.GetBrandAndModel(encoded, brand, retry, model, retry)
            answers = _header_answer(brand), _header_answer(model)
    return tuple(None if answer is None else _decode(answer) for answer in answers)  # type: ignore[return-value]

"""Soft elements of Vorn and Zelt PLCs through libmerrow: an element type and
an element number in, Modbus addresses and function codes out (libmerrow
sends unit id 255)."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Callable, Optional, Sequence

from vantor import _checks
from vantor._library import BatchRegInfo
from vantor.errors import ErrorKind

if TYPE_CHECKING:
    from vantor.client import Client

# libmerrow's limits per call.
_READ_REGISTERS = 123
_READ_BITS = 1968
_WRITE_REGISTERS = 121
_WRITE_BITS = 1936
_BATCH_ENTRIES = 80


@dataclass(frozen=True)
class ElementType:
    """One element type: its element numbers, and what an element is.

    width: 0 for bits, 2 for 16-bit registers, 4 for 32-bit values in two
    registers. ``per_element`` is the registers one element number stands
    for: 2 for Vorn type 41 only, whose elements are numbered per pair (the
    32-bit types 45 to 47 are numbered per register, as libmerrow numbers
    them)."""

    first: int
    last: int
    width: int
    octal: bool = False
    per_element: int = 1

    @property
    def is_bits(self) -> bool:
        return self.width == 0


# The Vorn element types, as merrow.h lists them.
VORN_TYPES: dict[int, ElementType] = {
    32: ElementType(0, 377, 0, octal=True),  # numbers as written, in octal
    33: ElementType(0, 377, 0, octal=True),
    34: ElementType(0, 4095, 0),
    35: ElementType(0, 8511, 0),
    36: ElementType(0, 511, 0),
    37: ElementType(0, 511, 2),
    38: ElementType(0, 255, 0),
    39: ElementType(0, 199, 2),
    40: ElementType(0, 8511, 2),
    41: ElementType(200, 255, 4, per_element=2),
    42: ElementType(0, 1023, 0),
    43: ElementType(0, 1023, 2),
    44: ElementType(0, 32767, 2),
    45: ElementType(0, 8510, 4),
    46: ElementType(0, 1022, 4),
    47: ElementType(0, 32766, 4),
}
ZELT_TYPES: dict[int, ElementType] = {
    0: ElementType(0, 81917, 0),  # byte digits, then one bit digit 0-7: byte 8191, bit 7 is coil 65535
    1: ElementType(0, 65535, 2),
}


def _octal_digits(number: int) -> int:
    """The value of an element number whose decimal digits are octal ones
    (17 is element 15)."""
    text = str(number)
    if any(digit not in "01234567" for digit in text):
        raise ValueError(f"element {number} is not an octal number (digits 0 to 7 only)")
    return int(text, 8)


class _Family:
    """What the Vorn and Zelt families share; the two differ in their types
    and in how an element number becomes a position."""

    _prefix = ""
    _types: dict[int, ElementType] = {}

    def __init__(self, client: Client) -> None:
        self._client = client

    def _type(self, type: int) -> ElementType:
        _checks.integer("type", type, -(1 << 31), (1 << 31) - 1)
        element = self._types.get(type)
        if element is None:
            names = ", ".join(str(t) for t in self._types)
            raise ValueError(f"{self._prefix} has no element type {type} (types {names})")
        return element

    def _position(self, type: int, element: ElementType, start: int) -> int:
        """The element's place in its type's run, from 0; refuses numbers
        below the type's first."""
        _checks.integer("start", start, element.first, (1 << 31) - 1)
        return start - element.first

    def _check_run(self, type: int, start: int, elements: int, registers: bool, limit: int) -> int:
        """Checks a run of ``elements`` element numbers from ``start``; the
        registers (or bits) it covers, at most ``limit``."""
        element = self._type(type)
        if registers and element.is_bits:
            raise ValueError(f"{self._prefix} type {type} holds bits, not registers")
        items = elements * element.per_element
        if items > limit:
            unit = "bits" if element.is_bits else "registers"
            raise ValueError(f"{items} {unit} are more than the {limit} one call takes")
        position = self._position(type, element, start)
        if position + elements - 1 > self._position(type, element, element.last):
            raise ValueError(
                f"{self._prefix} type {type} has no {elements} elements from {start} (its last is {element.last})"
            )
        return items

    def _call(self, what: str, operation: str, suffix: str, type: int, start: int, items: int, buffer: Any) -> None:
        """One soft-element call of libmerrow over ``items`` registers (or
        bits); libmerrow counts Vorn type 41 in elements instead."""
        function: Callable[..., Any] = getattr(self._client._lib, f"{self._prefix}_{operation}_Soft_Elem{suffix}")
        count = items // self._types[type].per_element
        self._client._run(what, function, type, start, count, ctypes.cast(buffer, ctypes.c_void_p), self._client.conn)

    # -- reads --------------------------------------------------------------

    def read(self, type: int, start: int, count: int = 1) -> list[int]:
        """``count`` elements from element number ``start``: bools for a bit
        type, registers 0 to 65535 otherwise (two per element of Vorn type
        41)."""
        element = self._type(type)
        count = _checks.integer("count", count, 1, _READ_BITS)
        what = f"{self._prefix.lower()}.read({type}, {start}, {count})"
        if element.is_bits:
            self._check_run(type, start, count, False, _READ_BITS)
            bits = (ctypes.c_ubyte * count)()
            self._call(what, "Read", "", type, start, count, bits)
            return [bool(b) for b in bits]
        items = self._check_run(type, start, count, True, _READ_REGISTERS)
        words = (ctypes.c_uint16 * items)()
        self._call(what, "Read", "", type, start, items, words)
        return list(words)

    def read_int16(self, type: int, start: int, count: int = 1) -> list[int]:
        """As read(), each register as a signed 16-bit value; register types only."""
        if self._type(type).is_bits:
            raise ValueError(f"{self._prefix} type {type} holds bits, not registers")
        return [v - 0x10000 if v & 0x8000 else v for v in self.read(type, start, count)]

    def _elements_of_values(self, type: int, values: int) -> int:
        """The element numbers ``values`` 32-bit values span: two per value,
        one for the types numbered per register pair (Vorn 41)."""
        return values if self._type(type).per_element == 2 else 2 * values

    def _read32(self, name: str, suffix: str, ctype: Any, type: int, start: int, count: int) -> list[Any]:
        count = _checks.integer("count", count, 1, _READ_REGISTERS // 2)
        items = self._check_run(type, start, self._elements_of_values(type, count), True, _READ_REGISTERS)
        values = (ctype * count)()
        self._call(
            f"{self._prefix.lower()}.{name}({type}, {start}, {count})", "Read", suffix, type, start, items, values
        )
        return list(values)

    def read_int32(self, type: int, start: int, count: int = 1) -> list[int]:
        """``count`` signed 32-bit values, each in two registers from element
        ``start`` (low half first); register types only. ``count`` counts
        values, not registers."""
        return self._read32("read_int32", "_Int32", ctypes.c_int32, type, start, count)

    def read_uint32(self, type: int, start: int, count: int = 1) -> list[int]:
        """As read_int32(), unsigned."""
        return self._read32("read_uint32", "_UInt32", ctypes.c_uint32, type, start, count)

    def read_float(self, type: int, start: int, count: int = 1) -> list[float]:
        """As read_int32(), 32-bit floats."""
        return self._read32("read_float", "_Float", ctypes.c_float, type, start, count)

    # -- writes -------------------------------------------------------------

    def write(self, type: int, start: int, values: Sequence[int]) -> None:
        """Writes ``values`` from element number ``start``: bools (or 0 and 1)
        for a bit type, registers (0 to 65535, or -32768 to -1) otherwise,
        two per element of Vorn type 41."""
        element = self._type(type)
        given = _checks.sequence("values", values)
        _checks.integer("len(values)", len(given), 1, _WRITE_BITS)
        what = f"{self._prefix.lower()}.write({type}, {start}, [{_checks.counted(len(given), 'value', 'values')}])"
        if element.is_bits:
            bits = [_checks.flag("values[]", v) for v in given]
            self._check_run(type, start, len(bits), False, _WRITE_BITS)
            self._call(what, "Write", "", type, start, len(bits), (ctypes.c_ubyte * len(bits))(*bits))
            return
        registers = [_checks.integer("values[]", v, -0x8000, 0xFFFF) & 0xFFFF for v in given]
        if len(registers) % element.per_element:
            raise ValueError(f"{self._prefix} type {type} takes {element.per_element} registers per element")
        items = self._check_run(type, start, len(registers) // element.per_element, True, _WRITE_REGISTERS)
        self._call(what, "Write", "", type, start, items, (ctypes.c_uint16 * items)(*registers))

    def _write32(self, name: str, suffix: str, ctype: Any, type: int, start: int, values: list[Any]) -> None:
        count = _checks.integer("len(values)", len(values), 1, _WRITE_REGISTERS // 2)
        items = self._check_run(type, start, self._elements_of_values(type, count), True, _WRITE_REGISTERS)
        what = f"{self._prefix.lower()}.{name}({type}, {start}, [{_checks.counted(count, 'value', 'values')}])"
        self._call(what, "Write", suffix, type, start, items, (ctype * count)(*values))

    def write_int32(self, type: int, start: int, values: Sequence[int]) -> None:
        """Signed 32-bit ``values``, each in two registers from element
        ``start`` (low half first); register types only."""
        ints = [_checks.integer("values[]", v, -(1 << 31), (1 << 31) - 1) for v in _checks.sequence("values", values)]
        self._write32("write_int32", "_Int32", ctypes.c_int32, type, start, ints)

    def write_uint32(self, type: int, start: int, values: Sequence[int]) -> None:
        """As write_int32(), unsigned values 0 to 2**32 - 1."""
        ints = [_checks.integer("values[]", v, 0, (1 << 32) - 1) for v in _checks.sequence("values", values)]
        self._write32("write_uint32", "_UInt32", ctypes.c_uint32, type, start, ints)

    def write_float(self, type: int, start: int, values: Sequence[float]) -> None:
        """As write_int32(), 32-bit floats."""
        floats = [_checks.real("values[]", v) for v in _checks.sequence("values", values)]
        self._write32("write_float", "_Float", ctypes.c_float, type, start, floats)


class Vorn(_Family):
    """Soft elements of a Vorn PLC: ``client.vorn``.

    Element types 32 to 47 (see VORN_TYPES). Types 32 and 33 are numbered
    in octal, and their element numbers are passed as written: 17 is the
    element after 16 (octal 17), 18 is refused. Type 41's elements take two
    registers each. Batch lists read scattered elements in one request."""

    _prefix = "Vorn"
    _types = VORN_TYPES

    def _position(self, type: int, element: ElementType, start: int) -> int:
        if element.octal:
            _checks.integer("start", start, 0, (1 << 31) - 1)
            start = _octal_digits(start)
        return super()._position(type, element, start)

    def batch(self, entries: Sequence[tuple[int, int]]) -> list[int]:
        """Sends a batch list (1 to 80 entries) and returns the values of its
        entries, in order; batch_read() asks for them again in one short
        request.

        An entry is (type, index): a Vorn element type 32 to 47 and an index
        added as it is to that type's first Modbus address. The index is no
        element number: no octal numbering for types 32 and 33, and type 41
        takes index 0 and 1 for the two registers of element 200. Values:
        bools for bit types, 0 to 65535 for 16-bit types, and for the 32-bit
        types 41, 45, 46 and 47 the second register x 65536 + the first, as a
        signed 32-bit value."""
        given = _checks.sequence("entries", entries)
        _checks.integer("len(entries)", len(given), 1, _BATCH_ENTRIES)
        checked: list[tuple[int, int]] = []
        for entry in given:
            if not isinstance(entry, tuple) or len(entry) != 2:
                raise TypeError(f"entries must hold (type, index) pairs, not {entry!r}")
            self._type(entry[0])
            checked.append((entry[0], _checks.integer("index", entry[1], 0, _checks.ADDRESS_LIMIT)))
        with self._client._lock:
            values = self._batch("batch", "VORN_Set_Batch_Reg_Info", checked)
            self._client._batch_entries = checked
            return values

    def batch_read(self) -> list[int]:
        """The values of the batch list this client sent last, read again.
        After a failed batch call the library connects again and the
        controller forgets the list: batch() must send it anew then."""
        with self._client._lock:
            entries = self._client._batch_entries
            if entries is None:
                raise RuntimeError("this client has sent no batch list: call vorn.batch() first")
            return self._batch("batch_read", "VORN_Read_Batch_Reg_Info", entries)

    def _batch(self, name: str, call: str, entries: list[tuple[int, int]]) -> list[int]:
        lib = self._client._lib
        what = f"vorn.{name}([{_checks.counted(len(entries), 'entry', 'entries')}])"
        self._client._ensure_open(what)
        infos = (BatchRegInfo * len(entries))(*[BatchRegInfo(type - 32, index, 0) for type, index in entries])
        lib.mbtcpSetLastError(0)
        result = int(getattr(lib, call)(infos, len(entries), self._client.conn))
        # An error answer's code comes back as the result, which can look
        # like a count: the reason tells the two apart.
        if result != len(entries) or lib.mbtcpLastError() != ErrorKind.NONE:
            raise self._client._failure(f"{what} on {self._client._where()}")
        return [
            bool(info.nValue) if VORN_TYPES[type].is_bits else int(info.nValue)
            for info, (type, _) in zip(infos, entries)
        ]


class Zelt(_Family):
    """Soft elements of a Zelt PLC: ``client.zelt``.

    Type 0: bits, numbered by byte digits and one bit digit 0 to 7 (element
    123 is byte 12, bit 3: coil 99). Type 1: registers 0 to 65535."""

    _prefix = "Zelt"
    _types = ZELT_TYPES

    def _position(self, type: int, element: ElementType, start: int) -> int:
        if type == 0:
            _checks.integer("start", start, 0, (1 << 31) - 1)
            if start % 10 > 7:
                raise ValueError(f"Zelt bit element {start} has bit digit {start % 10} (0 to 7 only)")
            return 8 * (start // 10) + start % 10
        return super()._position(type, element, start)

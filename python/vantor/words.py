"""32-bit integers and floats in pairs of 16-bit registers, with the order of
the two registers named."""

from __future__ import annotations

import enum
import struct
from typing import Sequence, Union

from vantor import _checks


class WordOrder(str, enum.Enum):
    """Which register of a pair holds the low half of a 32-bit value.

    LOW_FIRST ("low-first"): the lower address holds the low 16 bits, as
    libmerrow's 32-bit calls and the worker's SetDoubleWord store them, and
    as mbpoll reads without -B. HIGH_FIRST ("high-first"): the lower address
    holds the high 16 bits (mbpoll -B)."""

    LOW_FIRST = "low-first"
    HIGH_FIRST = "high-first"


WordOrderLike = Union[WordOrder, str]


def word_order(value: WordOrderLike) -> WordOrder:
    try:
        return WordOrder(value)
    except ValueError:
        raise ValueError(f"word_order {value!r} is neither 'low-first' nor 'high-first'") from None


def _pairs(registers: Sequence[int], order: WordOrderLike) -> list[int]:
    """The unsigned 32-bit values of consecutive register pairs."""
    if len(registers) % 2:
        raise ValueError(f"{len(registers)} registers do not make whole pairs")
    first_is_low = word_order(order) is WordOrder.LOW_FIRST
    values = []
    for i in range(0, len(registers), 2):
        first = _checks.integer("register", registers[i], 0, 0xFFFF)
        second = _checks.integer("register", registers[i + 1], 0, 0xFFFF)
        low, high = (first, second) if first_is_low else (second, first)
        values.append(high << 16 | low)
    return values


def _registers(values: Sequence[int], order: WordOrderLike) -> list[int]:
    first_is_low = word_order(order) is WordOrder.LOW_FIRST
    registers = []
    for value in values:
        low, high = value & 0xFFFF, value >> 16 & 0xFFFF
        registers += [low, high] if first_is_low else [high, low]
    return registers


def to_uint32(registers: Sequence[int], word_order: WordOrderLike = WordOrder.LOW_FIRST) -> list[int]:
    """Unsigned 32-bit values (0 to 4294967295) of register pairs."""
    return _pairs(registers, word_order)


def to_int32(registers: Sequence[int], word_order: WordOrderLike = WordOrder.LOW_FIRST) -> list[int]:
    """Signed 32-bit values of register pairs."""
    return [v - (1 << 32) if v & 0x80000000 else v for v in _pairs(registers, word_order)]


def to_float(registers: Sequence[int], word_order: WordOrderLike = WordOrder.LOW_FIRST) -> list[float]:
    """32-bit IEEE floats of register pairs."""
    return [struct.unpack("<f", struct.pack("<I", v))[0] for v in _pairs(registers, word_order)]


def from_uint32(values: Sequence[int], word_order: WordOrderLike = WordOrder.LOW_FIRST) -> list[int]:
    """The register pairs of unsigned 32-bit values."""
    return _registers([_checks.integer("value", v, 0, 0xFFFFFFFF) for v in values], word_order)


def from_int32(values: Sequence[int], word_order: WordOrderLike = WordOrder.LOW_FIRST) -> list[int]:
    """The register pairs of signed 32-bit values."""
    return _registers([_checks.integer("value", v, -(1 << 31), (1 << 31) - 1) & 0xFFFFFFFF for v in values], word_order)


def from_float(values: Sequence[float], word_order: WordOrderLike = WordOrder.LOW_FIRST) -> list[int]:
    """The register pairs of 32-bit IEEE floats (the nearest to each value)."""
    bits = [struct.unpack("<I", struct.pack("<f", _checks.real("value", v)))[0] for v in values]
    return _registers(bits, word_order)

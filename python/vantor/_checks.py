"""Argument checks made before any call reaches the libraries: a wrong type
raises TypeError, a value out of range ValueError, each naming the argument."""

from __future__ import annotations

import math
from typing import Any, Iterable

ADDRESS_LIMIT = 65535


def integer(name: str, value: object, low: int, high: int) -> int:
    """``value`` as an int within low..high."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name} {value} is outside {low} to {high}")
    return value


def flag(name: str, value: object) -> bool:
    """A bit: a bool, or the int 0 or 1."""
    if isinstance(value, bool):
        return value
    if isinstance(value, int) and value in (0, 1):
        return bool(value)
    raise TypeError(f"{name} must be a bool (or 0 or 1), not {value!r}")


def real(name: str, value: object) -> float:
    """A number that fits a 32-bit float."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name} must be a float, not {type(value).__name__}")
    number = float(value)
    if math.isfinite(number) and abs(number) > 3.4028234663852886e38:
        raise ValueError(f"{name} {value} does not fit a 32-bit float")
    return number


def sequence(name: str, values: object) -> list[Any]:
    """A list or tuple of values (not a str, bytes or a lone number)."""
    if isinstance(values, (str, bytes, bytearray)) or not isinstance(values, Iterable):
        raise TypeError(f"{name} must be a sequence of values, not {type(values).__name__}")
    return list(values)


def span(address: int, count: int, what: str = "address") -> None:
    """A run of ``count`` items from ``address`` must end within the 16-bit
    address space."""
    if address + count - 1 > ADDRESS_LIMIT:
        raise ValueError(f"{what} {address} + {count} items runs past {ADDRESS_LIMIT}")


def counted(count: int, one: str, many: str) -> str:
    """``count`` things, for messages: "1 value", "3 values"."""
    return f"{count} {one if count == 1 else many}"

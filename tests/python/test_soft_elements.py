"""libmerrow's soft elements, batch lists and the motion command, checked
against the simulator's memory: each element must land on the coil or
register its type and number stand for."""

from __future__ import annotations

import struct
from typing import Any, Callable

import pytest

import vantor
from peers import RawModbus, Simulator

Write = Callable[[vantor.Client], None]
Read = Callable[[vantor.Client], Any]

# (case, write through the binding, where it lands, what lands there, read back, what reads back)
ROUND_TRIPS: list[tuple[str, Write, tuple[str, int, int], list[Any], Read, Any]] = [
    (
        "vorn registers",
        lambda c: c.vorn.write(40, 100, [1234, -2]),
        ("holding", 100, 2),
        [1234, 65534],
        lambda c: c.vorn.read(40, 100, 2),
        [1234, 65534],
    ),
    (
        "vorn signed registers",
        lambda c: c.vorn.write(44, 7, [-300]),
        ("holding", 0x3000 + 7, 1),
        [65236],
        lambda c: c.vorn.read_int16(44, 7),
        [-300],
    ),
    (
        "vorn bits",
        lambda c: c.vorn.write(35, 10, [True, False, True, True]),
        ("coils", 10, 4),
        [True, False, True, True],
        lambda c: c.vorn.read(35, 10, 4),
        [True, False, True, True],
    ),
    (
        "vorn octal bits",
        lambda c: c.vorn.write(32, 17, [1]),
        ("coils", 0xFC00 + 14, 3),
        [False, True, False],
        lambda c: c.vorn.read(32, 16, 3),
        [False, True, False],
    ),
    (
        "vorn octal bits of type 33",
        lambda c: c.vorn.write(33, 377, [True]),
        ("coils", 0xF800 + 255, 1),
        [True],
        lambda c: c.vorn.read(33, 377),
        [True],
    ),
    (
        "vorn type 41, two registers per element",
        lambda c: c.vorn.write(41, 201, [5, 6, 7, 8]),
        ("holding", 0xF700 + 2, 4),
        [5, 6, 7, 8],
        lambda c: c.vorn.read(41, 201, 2),
        [5, 6, 7, 8],
    ),
    (
        "vorn type 41 as 32-bit values",
        lambda c: c.vorn.write_int32(41, 210, [-100000, 7]),
        ("holding", 0xF700 + 20, 4),
        [0x7960, 0xFFFE, 7, 0],
        lambda c: c.vorn.read_int32(41, 210, 2),
        [-100000, 7],
    ),
    (
        "vorn 32-bit values, low half first",
        lambda c: c.vorn.write_int32(45, 200, [-100000, 2**31 - 1]),
        ("holding", 200, 4),
        [0x7960, 0xFFFE, 0xFFFF, 0x7FFF],
        lambda c: c.vorn.read_int32(45, 200, 2),
        [-100000, 2**31 - 1],
    ),
    (
        "vorn unsigned 32-bit values",
        lambda c: c.vorn.write_uint32(46, 10, [0xDEADBEEF]),
        ("holding", 0x2400 + 10, 2),
        [0xBEEF, 0xDEAD],
        lambda c: c.vorn.read_uint32(46, 10),
        [0xDEADBEEF],
    ),
    (
        "vorn floats",
        lambda c: c.vorn.write_float(47, 20, [3.25]),
        ("holding", 0x3000 + 20, 2),
        list(struct.unpack("<2H", struct.pack("<f", 3.25))),
        lambda c: c.vorn.read_float(47, 20),
        [3.25],
    ),
    (
        "zelt bit by byte and bit digit",
        lambda c: c.zelt.write(0, 123, [True]),
        ("coils", 98, 3),
        [False, True, False],
        lambda c: c.zelt.read(0, 122, 3),
        [False, True, False],
    ),
    (
        "zelt bits across a byte",
        lambda c: c.zelt.write(0, 10, [True] * 9),
        ("coils", 8, 10),
        [True] * 9 + [False],
        lambda c: c.zelt.read(0, 10, 10),
        [True] * 9 + [False],
    ),
    (
        "zelt registers",
        lambda c: c.zelt.write(1, 65534, [1, 2]),
        ("holding", 65534, 2),
        [1, 2],
        lambda c: c.zelt.read(1, 65534, 2),
        [1, 2],
    ),
    (
        "zelt 32-bit values",
        lambda c: c.zelt.write_uint32(1, 500, [70000]),
        ("holding", 500, 2),
        [70000 & 0xFFFF, 1],
        lambda c: c.zelt.read_uint32(1, 500),
        [70000],
    ),
    (
        "zelt floats",
        lambda c: c.zelt.write_float(1, 510, [-1.5, 2.0]),
        ("holding", 510, 4),
        list(struct.unpack("<4H", struct.pack("<2f", -1.5, 2.0))),
        lambda c: c.zelt.read_float(1, 510, 2),
        [-1.5, 2.0],
    ),
]


@pytest.mark.parametrize("case, write, at, landed, read, back", ROUND_TRIPS, ids=[r[0] for r in ROUND_TRIPS])
def test_soft_elements_land_where_their_type_and_number_say(
    client: vantor.Client,
    simulator: Simulator,
    case: str,
    write: Write,
    at: tuple[str, int, int],
    landed: list[Any],
    read: Read,
    back: Any,
) -> None:
    with simulator.raw() as raw:
        table, address, count = at
        write(client)
        assert (raw.holding if table == "holding" else raw.coils)(address, count) == landed
        assert read(client) == back


def test_a_batch_list_reads_scattered_elements_and_reads_them_again(
    client: vantor.Client, simulator: Simulator
) -> None:
    with simulator.raw() as raw:
        raw.set_coils(10, [True, False])
        raw.set_holding(100, [65535])
        raw.set_holding(300, [0x7960, 0xFFFE])  # -100000, low half first
        raw.set_coils(0xFC00 + 17, [True])  # batch index 17 of type 32: no octal reading
        entries = [(35, 10), (40, 100), (45, 300), (32, 17), (35, 11)]
        assert client.vorn.batch(entries) == [True, 65535, -100000, True, False]
        raw.set_coils(10, [False])
        raw.set_holding(100, [7])
        raw.set_holding(300, [1, 2])
        raw.set_coils(11, [True])
        assert client.vorn.batch_read() == [False, 7, 2 * 65536 + 1, True, True]


def test_a_batch_read_needs_a_list_sent_first(simulator: Simulator) -> None:
    with vantor.Client("127.0.0.1", simulator.port) as client:
        with pytest.raises(RuntimeError):
            client.vorn.batch_read()


def test_the_motion_command_writes_its_values_and_sets_its_bit(client: vantor.Client, simulator: Simulator) -> None:
    with simulator.raw() as raw:
        raw.set_holding(100, [0, 0])
        raw.set_holding(200, [0, 0])
        client.write_motion({100: -2, 200: 70000}, bit=5)
        assert raw.holding(100, 2) == [0xFFFE, 0xFFFF]
        assert raw.holding(200, 2) == [70000 & 0xFFFF, 1]
        assert raw.coils(5) == [True]
        client.write_motion([(300, 2**32 - 1)], bit=6)
        assert raw.holding(300, 2) == [0xFFFF, 0xFFFF]

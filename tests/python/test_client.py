"""The standard calls and the 32-bit helpers, each checked against the
memory of the simulator (or of a scripted server), and the checks made
before any request leaves."""

from __future__ import annotations

import struct
from typing import Any, Callable

import pytest

import vantor
from peers import InputServer, RawModbus, Simulator, input_bit, input_register


def test_registers_written_land_in_memory_and_memory_reads_back(client: vantor.Client, simulator: Simulator) -> None:
    with simulator.raw() as raw:
        client.write_registers(100, [0, 1, 0x7FFF, 0x8000, 65535, -2])
        assert raw.holding(100, 6) == [0, 1, 0x7FFF, 0x8000, 65535, 65534]
        client.write_register(110, -1)
        client.write_register(111, 4711)
        assert raw.holding(110, 2) == [65535, 4711]
        raw.set_holding(200, [4711, 0, 65535, 1])
        assert client.read_holding_registers(200, 4) == [4711, 0, 65535, 1]
        assert client.read_holding_registers(203) == [1]


def test_coils_written_land_in_memory_and_memory_reads_back(client: vantor.Client, simulator: Simulator) -> None:
    pattern = [i % 3 == 0 or i == 17 for i in range(19)]
    with simulator.raw() as raw:
        client.write_coils(10, pattern)
        assert raw.coils(10, 19) == pattern
        client.write_coil(7, True)
        assert raw.coils(7) == [True]
        client.write_coil(7, False)
        assert raw.coils(7) == [False]
        raw.set_coils(40, pattern[::-1])
        assert client.read_coils(40, 19) == pattern[::-1]


@pytest.mark.parametrize(
    "table, count",
    [("registers", 123), ("registers", 1), ("coils", 1968), ("coils", 9)],
)
def test_the_largest_requests_round_trip(client: vantor.Client, simulator: Simulator, table: str, count: int) -> None:
    with simulator.raw() as raw:
        if table == "registers":
            values = [(i * 257 + 3) & 0xFFFF for i in range(count)]
            client.write_registers(1000, values)
            assert raw.holding(1000, count) == values
            assert client.read_holding_registers(1000, count) == values
            raw.set_holding(1000 + count, [42, 43])
            assert client.read_holding_registers(1000, 125)[count : count + 2] == [42, 43]
        else:
            bits = [bool(i % 5 == 1 or i % 7 == 0) for i in range(count)]
            client.write_coils(3000, bits)
            assert raw.coils(3000, count) == bits
            assert client.read_coils(3000, 2000)[:count] == bits


def test_inputs_read_as_the_server_holds_them_with_the_unit_id_asked() -> None:
    server = InputServer()
    try:
        with vantor.Client("127.0.0.1", server.port, unit=17) as client:
            assert client.read_discrete_inputs(5, 21) == [input_bit(5 + i) for i in range(21)]
            assert client.read_input_registers(10, 125) == [input_register(10 + i) for i in range(125)]
            assert client.read_discrete_inputs(65535) == [input_bit(65535)]
            client.read_input_registers(0, 1, unit=3)
        assert server.units == [17, 17, 17, 3]
    finally:
        server.stop()


@pytest.mark.parametrize("order", [vantor.WordOrder.LOW_FIRST, vantor.WordOrder.HIGH_FIRST, "high-first"])
def test_32_bit_values_take_two_registers_in_the_word_order_named(
    client: vantor.Client, simulator: Simulator, order: Any
) -> None:
    low_first = vantor.WordOrder(order) is vantor.WordOrder.LOW_FIRST

    def pair(bits: int) -> list[int]:
        low, high = bits & 0xFFFF, bits >> 16
        return [low, high] if low_first else [high, low]

    with simulator.raw() as raw:
        client.write_int32(400, [-100000, 2**31 - 1, -(2**31)], word_order=order)
        assert raw.holding(400, 6) == pair(-100000 & 0xFFFFFFFF) + pair(2**31 - 1) + pair(2**31)
        assert client.read_int32(400, 3, word_order=order) == [-100000, 2**31 - 1, -(2**31)]
        assert client.read_uint32(400, word_order=order) == [-100000 & 0xFFFFFFFF]
        client.write_uint32(410, [0xDEADBEEF], word_order=order)
        assert raw.holding(410, 2) == pair(0xDEADBEEF)
        client.write_float(420, [3.25, -0.1], word_order=order)
        expected = [struct.unpack("<I", struct.pack("<f", v))[0] for v in (3.25, -0.1)]
        assert raw.holding(420, 4) == pair(expected[0]) + pair(expected[1])
        assert client.read_float(420, 2, word_order=order) == [3.25, struct.unpack("<f", struct.pack("<f", -0.1))[0]]


def test_conversions_of_register_pairs() -> None:
    assert vantor.to_int32([0xFFFE, 0xFFFF]) == [-2]
    assert vantor.to_int32([0xFFFF, 0xFFFE], "high-first") == [-2]
    assert vantor.to_uint32([0x0001, 0x0002, 0x0003, 0x0004]) == [0x00020001, 0x00040003]
    assert vantor.from_uint32([0x00020001], vantor.WordOrder.HIGH_FIRST) == [2, 1]
    assert vantor.to_float(vantor.from_float([1.5])) == [1.5]
    with pytest.raises(ValueError):
        vantor.to_int32([1, 2, 3])


# Refused before anything is sent: a VantorError (the library's own refusal)
# would mean the check was left to the library.
REFUSED: list[tuple[str, Callable[[vantor.Client], Any], type[Exception]]] = [
    ("address below 0", lambda c: c.read_holding_registers(-1), ValueError),
    ("address beyond 65535", lambda c: c.read_coils(65536), ValueError),
    ("run past 65535", lambda c: c.read_holding_registers(65535, 2), ValueError),
    ("count 0", lambda c: c.read_input_registers(0, 0), ValueError),
    ("126 registers", lambda c: c.read_holding_registers(0, 126), ValueError),
    ("2001 coils", lambda c: c.read_discrete_inputs(0, 2001), ValueError),
    ("address as text", lambda c: c.read_holding_registers("1"), TypeError),
    ("address as float", lambda c: c.read_coils(1.0), TypeError),
    ("address as bool", lambda c: c.read_coils(True), TypeError),
    ("register 65536", lambda c: c.write_register(0, 65536), ValueError),
    ("register -32769", lambda c: c.write_register(0, -32769), ValueError),
    ("no registers", lambda c: c.write_registers(0, []), ValueError),
    ("124 registers", lambda c: c.write_registers(0, [0] * 124), ValueError),
    ("registers as text", lambda c: c.write_registers(0, "ab"), TypeError),
    ("1969 coils", lambda c: c.write_coils(0, [True] * 1969), ValueError),
    ("coil 2", lambda c: c.write_coils(0, [2]), TypeError),
    ("coil value 2", lambda c: c.write_coil(0, 2), TypeError),
    ("int32 2**31", lambda c: c.write_int32(0, [2**31]), ValueError),
    ("float 1e39", lambda c: c.write_float(0, [1e39]), ValueError),
    ("unknown word order", lambda c: c.read_int32(0, word_order="big"), ValueError),
    ("unit 256", lambda c: c.read_coils(0, unit=256), ValueError),
    ("vorn type 31", lambda c: c.vorn.read(31, 0), ValueError),
    ("vorn type 48", lambda c: c.vorn.write(48, 0, [1]), ValueError),
    ("octal digit 8", lambda c: c.vorn.read(32, 18), ValueError),
    ("octal 400", lambda c: c.vorn.read(33, 400), ValueError),
    ("type 41 below 200", lambda c: c.vorn.read(41, 199), ValueError),
    ("type 41 past 255", lambda c: c.vorn.read(41, 250, 7), ValueError),
    ("type 35 past 8511", lambda c: c.vorn.read(35, 8511, 2), ValueError),
    ("32 bits of type 45 at 8510", lambda c: c.vorn.read_int32(45, 8510), ValueError),
    ("32 bits of a bit type", lambda c: c.vorn.read_int32(35, 0), ValueError),
    ("124 vorn registers", lambda c: c.vorn.read(40, 0, 124), ValueError),
    ("122 vorn registers written", lambda c: c.vorn.write(40, 0, [0] * 122), ValueError),
    ("odd registers of type 41", lambda c: c.vorn.write(41, 200, [1, 2, 3]), ValueError),
    ("zelt bit digit 8", lambda c: c.zelt.read(0, 18), ValueError),
    ("zelt bits past 65535", lambda c: c.zelt.read(0, 81917, 2), ValueError),
    ("zelt type 2", lambda c: c.zelt.read(2, 0), ValueError),
    ("zelt registers past 65535", lambda c: c.zelt.write(1, 65535, [1, 2]), ValueError),
    ("32 bits of zelt bits", lambda c: c.zelt.write_int32(0, 0, [1]), ValueError),
    ("empty batch", lambda c: c.vorn.batch([]), ValueError),
    ("81 batch entries", lambda c: c.vorn.batch([(40, 0)] * 81), ValueError),
    ("batch type 48", lambda c: c.vorn.batch([(48, 0)]), ValueError),
    ("batch entry not a pair", lambda c: c.vorn.batch([40]), TypeError),
    ("no motion targets", lambda c: c.write_motion({}, 1), ValueError),
    ("62 motion targets", lambda c: c.write_motion([(i, 0) for i in range(62)], 1), ValueError),
    ("motion value 2**32", lambda c: c.write_motion({0: 2**32}, 1), ValueError),
    ("worker mode 2", lambda c: c.start_worker(2), ValueError),
]


@pytest.mark.parametrize("case, call, error", REFUSED, ids=[case[0] for case in REFUSED])
def test_arguments_are_refused_before_anything_is_sent(
    client: vantor.Client, case: str, call: Callable[[vantor.Client], Any], error: type[Exception]
) -> None:
    with pytest.raises(error) as raised:
        call(client)
    assert not isinstance(raised.value, vantor.VantorError), raised.value


# The edges of the same ranges, accepted and answered.
ACCEPTED: list[tuple[str, Callable[[vantor.Client], Any]]] = [
    ("register 65535", lambda c: c.read_holding_registers(65535)),
    ("125 registers", lambda c: c.read_holding_registers(0, 125)),
    ("2000 coils", lambda c: c.read_coils(0, 2000)),
    ("octal 377", lambda c: c.vorn.read(32, 377)),
    ("type 41 up to 255", lambda c: c.vorn.read(41, 250, 6)),
    ("type 45 at 8510", lambda c: c.vorn.read(45, 8510)),
    ("type 45 pair at 8509", lambda c: c.vorn.read_int32(45, 8509)),
    ("123 vorn registers", lambda c: c.vorn.read(40, 0, 123)),
    ("zelt coil 65535", lambda c: c.zelt.read(0, 81917)),
    ("zelt register 65535", lambda c: c.zelt.write(1, 65535, [1])),
    ("80 batch entries", lambda c: c.vorn.batch([(40, i) for i in range(80)])),
    ("61 motion targets", lambda c: c.write_motion([(2 * i, i) for i in range(61)], 1)),
]


@pytest.mark.parametrize("case, call", ACCEPTED, ids=[case[0] for case in ACCEPTED])
def test_the_edges_of_every_range_are_accepted(
    client: vantor.Client, case: str, call: Callable[[vantor.Client], Any]
) -> None:
    call(client)


def test_client_arguments_are_checked(simulator: Simulator) -> None:
    for arguments, error in [
        ({"host": 127}, TypeError),
        ({"port": 70000}, ValueError),
        ({"unit": -1}, ValueError),
        ({"conn": 256}, ValueError),
        ({"timeout": 0}, ValueError),
        ({"timeout": "1"}, TypeError),
        ({"host": "no.such.host.invalid"}, vantor.UnknownHostError),
    ]:
        given: dict[str, Any] = {"host": "127.0.0.1", "port": simulator.port, **arguments}
        with pytest.raises(error):
            vantor.Client(**given)


def test_a_closed_client_refuses_its_calls(simulator: Simulator) -> None:
    client = vantor.Client("127.0.0.1", simulator.port)
    client.close()
    client.close()
    assert client.closed
    with pytest.raises(vantor.NotConnectedError) as raised:
        client.read_coils(0)
    assert isinstance(raised.value, ConnectionError)


def test_free_connection_numbers_are_picked_and_a_held_one_is_refused(simulator: Simulator) -> None:
    lib = vantor._library.libraries()
    # A number opened outside the binding, as a C part of the same program would.
    assert lib.Init_ETH_String(b"127.0.0.1", 7, simulator.port) == 1
    try:
        with vantor.Client("127.0.0.1", simulator.port, conn=5) as five:
            picked = []
            for _ in range(7):
                picked.append(vantor.Client("127.0.0.1", simulator.port))
            assert [c.conn for c in picked] == [0, 1, 2, 3, 4, 6, 8]
            with pytest.raises(vantor.ConnectionInUseError):
                vantor.Client("127.0.0.1", simulator.port, conn=5)
            with pytest.raises(vantor.ConnectionInUseError) as raised:
                vantor.Client("127.0.0.1", simulator.port, conn=7)
            assert raised.value.kind is vantor.ErrorKind.ALREADY_OPEN and isinstance(raised.value, ValueError)
            assert five.read_coils(0) == [False]
            for c in picked:
                c.close()
    finally:
        lib.mbtcpClose(7)

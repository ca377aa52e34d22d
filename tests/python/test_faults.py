"""Every fault of a device raises its own exception class, which a Python
program can also catch as the built-in exception it expects."""

from __future__ import annotations

import re
import time
from typing import Any, Callable, Optional

import pytest

import vantor
import vantor._answers
from peers import REPOSITORY, Simulator


def read(client: vantor.Client) -> Any:
    return client.read_holding_registers(0, 2)


def read_twice(client: vantor.Client) -> Any:
    # The first read times out; the answer it missed arrives during the second.
    with pytest.raises(vantor.NoAnswerError):
        read(client)
    return read(client)


def soft_element_read(client: vantor.Client) -> Any:
    return client.vorn.read(40, 0, 2)


def coil_read(client: vantor.Client) -> Any:
    return client.read_coils(0, 16)


def register_write(client: vantor.Client) -> Any:
    client.write_register(0, 5)


def coils_write(client: vantor.Client) -> Any:
    client.write_coils(0, [True, False, True])


def batch(client: vantor.Client) -> Any:
    return client.vorn.batch([(40, 1), (35, 2)])


def motion(client: vantor.Client) -> Any:
    client.write_motion({1: 2}, bit=3)


# (the simulator's fault, the call, the class, the built-in it also is, the kind, the detail)
FAULTS: list[
    tuple[str, Callable[[vantor.Client], Any], type[vantor.VantorError], type[Exception], vantor.ErrorKind, int]
] = [
    ("silent", read, vantor.NoAnswerError, TimeoutError, vantor.ErrorKind.NO_ANSWER, 0),
    ("delay:600", read, vantor.NoAnswerError, TimeoutError, vantor.ErrorKind.NO_ANSWER, 0),
    ("close", read, vantor.ConnectionLostError, ConnectionError, vantor.ErrorKind.CONNECTION_LOST, 0),
    ("reset", read, vantor.ConnectionLostError, ConnectionError, vantor.ErrorKind.CONNECTION_LOST, 104),
    ("exception:2", read, vantor.ModbusExceptionError, vantor.VantorError, vantor.ErrorKind.EXCEPTION, 2),
    ("exception:3", soft_element_read, vantor.ModbusExceptionError, vantor.VantorError, vantor.ErrorKind.EXCEPTION, 3),
    ("truncate:5", read, vantor.AnswerError, vantor.VantorError, vantor.ErrorKind.SHORT_ANSWER, 0),
    ("wrongtid", read, vantor.AnswerError, vantor.VantorError, vantor.ErrorKind.WRONG_ID, 0),
    ("lag:400", read_twice, vantor.AnswerError, vantor.VantorError, vantor.ErrorKind.WRONG_ID, 0),
    # An exception answer as long as the answer expected: the library takes
    # it for one, the binding must not hand its zeros out as data.
    ("privateerror:2", read, vantor.ModbusExceptionError, vantor.VantorError, vantor.ErrorKind.EXCEPTION, 2),
    ("privateerror:3", coil_read, vantor.ModbusExceptionError, vantor.VantorError, vantor.ErrorKind.EXCEPTION, 3),
    ("privateerror:4", register_write, vantor.ModbusExceptionError, vantor.VantorError, vantor.ErrorKind.EXCEPTION, 4),
    (
        "privateerror:5",
        soft_element_read,
        vantor.ModbusExceptionError,
        vantor.VantorError,
        vantor.ErrorKind.EXCEPTION,
        5,
    ),
    ("privateerror:6", coils_write, vantor.ModbusExceptionError, vantor.VantorError, vantor.ErrorKind.EXCEPTION, 6),
    ("privateerror:3", batch, vantor.PrivateCodeError, vantor.VantorError, vantor.ErrorKind.PRIVATE_ERROR, 3),
    ("privateerror:4:9", batch, vantor.PrivateCodeError, vantor.VantorError, vantor.ErrorKind.PRIVATE_ERROR, 4),
    ("privateerror:5", motion, vantor.PrivateCodeError, vantor.VantorError, vantor.ErrorKind.PRIVATE_ERROR, 5),
]


@pytest.mark.parametrize(
    "fault, call, error, builtin, kind, detail", FAULTS, ids=[f[0] + "-" + f[1].__name__ for f in FAULTS]
)
def test_each_fault_raises_its_class(
    start_simulator: Callable[..., Simulator],
    fault: str,
    call: Callable[[vantor.Client], Any],
    error: type[vantor.VantorError],
    builtin: type[Exception],
    kind: vantor.ErrorKind,
    detail: int,
) -> None:
    simulator = start_simulator("--fault", fault)
    with vantor.Client("127.0.0.1", simulator.port) as client:
        with pytest.raises(error) as raised:
            call(client)
    failure = raised.value
    assert type(failure) is error and isinstance(failure, builtin)
    assert (failure.kind, failure.detail) == (kind, detail)
    # The message names the call, the server and the library's reason.
    assert f"127.0.0.1:{simulator.port}" in str(failure) and failure.text in str(failure)
    if isinstance(failure, (vantor.ModbusExceptionError, vantor.PrivateCodeError)):
        assert failure.code == detail


def test_a_refused_connect_is_a_connection_error(start_simulator: Callable[..., Simulator]) -> None:
    simulator = start_simulator("--fault", "refuse")
    with pytest.raises(vantor.ConnectFailedError) as raised:
        vantor.Client("127.0.0.1", simulator.port)
    assert isinstance(raised.value, ConnectionError) and not isinstance(raised.value, TimeoutError)
    assert raised.value.kind is vantor.ErrorKind.CONNECT_REFUSED


def test_the_timeout_is_how_long_a_call_waits_for_its_answer(start_simulator: Callable[..., Simulator]) -> None:
    simulator = start_simulator("--fault", "delay:600")
    with vantor.Client("127.0.0.1", simulator.port, timeout=2.0) as patient:
        assert patient.read_holding_registers(0, 2) == [0, 0]
    with vantor.Client("127.0.0.1", simulator.port, timeout=0.3) as hasty:
        began = time.monotonic()
        with pytest.raises(vantor.NoAnswerError):
            hasty.read_holding_registers(0, 2)
        waited = time.monotonic() - began
    assert 0.2 < waited < 1.5, waited  # about 0.33 s


def test_a_lost_connection_is_opened_again_by_the_next_call(start_simulator: Callable[..., Simulator]) -> None:
    simulator = start_simulator("--fault", "close", "--fault-next", "1")
    with vantor.Client("127.0.0.1", simulator.port) as client:
        with pytest.raises(vantor.ConnectionLostError):
            client.read_coils(0)
        # A successful call leaves the thread's last reason as it was: a
        # batch list, whose result alone cannot tell an error code from a
        # count, must not take that stale reason for its own.
        assert client.vorn.batch([(40, 0), (35, 0)]) == [0, False]
        assert client.vorn.read(40, 0) == [0]
        assert client.read_coils(0) == [False]


def test_the_kinds_are_those_of_vantor_h() -> None:
    # The header is where a kind is added; the binding must follow it.
    header = (REPOSITORY / "vantor" / "vantor.h").read_text()
    kinds = {
        name: int(number) << 16 for name, number in re.findall(r"\bVANTOR_E_(\w+)\s*=\s*(\d+)\s*<<\s*16", header)
    }
    assert len(kinds) >= 15 and re.search(r"\bVANTOR_OK\s*=\s*0\b", header)
    assert {kind.name: kind.value for kind in vantor.ErrorKind if kind is not vantor.ErrorKind.NONE} == kinds
    assert vantor.ErrorKind.NONE == 0


def test_every_reason_the_libraries_give_has_its_class() -> None:
    expected: dict[vantor.ErrorKind, tuple[type[vantor.VantorError], tuple[type[Exception], ...]]] = {
        vantor.ErrorKind.ARGUMENT: (vantor.ArgumentError, (ValueError,)),
        vantor.ErrorKind.NOT_CONNECTED: (vantor.NotConnectedError, (ConnectionError,)),
        vantor.ErrorKind.ALREADY_OPEN: (vantor.ConnectionInUseError, (ValueError,)),
        vantor.ErrorKind.CONNECT_REFUSED: (vantor.ConnectFailedError, (ConnectionError,)),
        vantor.ErrorKind.CONNECT_TIMEOUT: (vantor.ConnectTimeoutError, (ConnectionError, TimeoutError)),
        vantor.ErrorKind.SEND: (vantor.SendError, (ConnectionError,)),
        vantor.ErrorKind.NO_ANSWER: (vantor.NoAnswerError, (TimeoutError,)),
        vantor.ErrorKind.SHORT_ANSWER: (vantor.AnswerError, ()),
        vantor.ErrorKind.WRONG_ID: (vantor.AnswerError, ()),
        vantor.ErrorKind.CONNECTION_LOST: (vantor.ConnectionLostError, (ConnectionError,)),
        vantor.ErrorKind.EXCEPTION: (vantor.ModbusExceptionError, ()),
        vantor.ErrorKind.PRIVATE_ERROR: (vantor.PrivateCodeError, ()),
        vantor.ErrorKind.UNEXPECTED_ANSWER: (vantor.AnswerError, ()),
        vantor.ErrorKind.BUSY: (vantor.BusyError, ()),
        vantor.ErrorKind.UNKNOWN_HOST: (vantor.UnknownHostError, (ValueError,)),
    }
    assert set(expected) == set(vantor.ErrorKind) - {vantor.ErrorKind.NONE}
    for kind, (error, builtins) in expected.items():
        assert vantor.errors.error_class(kind | 7) is error
        failure = error("text", reason=kind | 7)
        assert (failure.kind, failure.detail) == (kind, 7)
        assert all(isinstance(failure, b) for b in builtins)
        if not builtins:
            assert not isinstance(failure, (ValueError, ConnectionError, TimeoutError))
    assert vantor.errors.error_class(99 << 16) is vantor.VantorError


def answer(function: int, *rest: int) -> bytes:
    """An answer frame: a header of transaction 7, ``function``, then ``rest``."""
    return bytes([0, 7, 0, 0, 0, 2 + len(rest), 255, function, *rest])


# (the answer the library accepted, the function asked, the data bytes a read asked for, the reason)
ACCEPTED_ANSWERS: list[tuple[bytes, int, Optional[int], int]] = [
    (answer(3, 4, 0, 1, 0, 2), 3, 4, 0),
    (answer(1, 1, 0x55), 1, 1, 0),
    (answer(6, 0, 9, 0, 5), 6, None, 0),
    (answer(3, 6, 0, 1, 0, 2), 3, 4, 0),  # more than asked: the items asked are there
    (answer(0x83, 2, 0, 0, 0), 3, 4, vantor.ErrorKind.EXCEPTION | 2),
    (answer(0x90, 4, 0, 0, 0), 16, None, vantor.ErrorKind.EXCEPTION | 4),
    (answer(4, 4, 0, 1, 0, 2), 3, 4, vantor.ErrorKind.UNEXPECTED_ANSWER),
    (answer(3, 2, 0, 1, 0, 2), 3, 4, vantor.ErrorKind.UNEXPECTED_ANSWER),
    (answer(2, 0, 0x55), 2, 1, vantor.ErrorKind.UNEXPECTED_ANSWER),
    (answer(5, 0, 9, 0xFF, 0), 6, None, vantor.ErrorKind.UNEXPECTED_ANSWER),
]


@pytest.mark.parametrize("frame, function, data_bytes, reason", ACCEPTED_ANSWERS)
def test_an_accepted_answer_is_a_success_only_when_it_carries_what_was_asked(
    frame: bytes, function: int, data_bytes: Optional[int], reason: int
) -> None:
    assert vantor._answers.answer_failure(frame, function, data_bytes) == reason

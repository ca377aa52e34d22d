"""The client: one connection of libvantor's table to one Modbus TCP server,
with the standard function codes, libmerrow's soft elements (``vorn``,
``zelt``), the motion command and a background worker."""

from __future__ import annotations

import ctypes
import socket
import struct
import threading
from types import TracebackType
from typing import TYPE_CHECKING, Any, Callable, Iterable, Mapping, Optional, Sequence, Union

from vantor import _answers, _checks, words
from vantor._library import Libraries, libraries
from vantor.errors import (
    ConnectionInUseError,
    ErrorKind,
    NotConnectedError,
    UnknownHostError,
    VantorError,
    error_class,
)
from vantor.words import WordOrder, WordOrderLike

if TYPE_CHECKING:
    from vantor.softelements import Vorn, Zelt
    from vantor.worker import Worker

# Init_ETH takes connection numbers 0 to 255; the worker's calls take 0 to
# 256. A client uses both, so 0 to 255.
CONNECTION_NUMBERS = range(0, 256)
UNIT_IDS = range(0, 256)

# The library waits for an answer in 100 receive calls, each of the row's
# receive wait followed by a 1 ms pause; its default wait is 1 ms.
_RECEIVE_CALLS = 100
_RECEIVE_PAUSE_MS = 1
_DEFAULT_SEND_TIMEOUT_MS = 200
_LONGEST_TIMEOUT_S = 3600.0

# Modbus's own limits per request.
_READ_BITS = 2000
_READ_REGISTERS = 125
_WRITE_BITS = 1968
_WRITE_REGISTERS = 123
_MOTION_VALUES = 61

# The connection numbers held by the clients of this process, and the mode of
# the worker each number has had: a worker keeps its image's mode until the
# library is unloaded, so a client that picks its own number prefers one
# without a worker.
_rows_lock = threading.Lock()
_rows_in_use: set[int] = set()
_worker_modes: dict[int, int] = {}


def _dotted_address(host: str) -> str:
    try:
        return socket.gethostbyname(host)
    except (OSError, UnicodeError) as error:
        raise UnknownHostError(f"host {host!r} has no IPv4 address: {error}", reason=ErrorKind.UNKNOWN_HOST) from None


def _receive_wait_setting(timeout: Optional[float]) -> int:
    """The receive-wait setting (in 1/1000 ms, as mbtcpSetDelay takes it)
    under which the library waits about ``timeout`` seconds for an answer."""
    if timeout is None:
        return 0
    wait_ms = max(1, round(timeout * 1000 / _RECEIVE_CALLS) - _RECEIVE_PAUSE_MS)
    return wait_ms * 1000


def _send_timeout_ms(timeout: Optional[float]) -> int:
    return _DEFAULT_SEND_TIMEOUT_MS if timeout is None else max(1, round(timeout * 1000))


class Client:
    """A Modbus TCP client on one connection of the libraries' table.

    ``Client(host, port=502, unit=1, conn=None, timeout=None)`` connects at
    once and raises a LinkError subclass when it cannot. ``conn`` is the
    connection number (0 to 255); None picks one that no client of this
    process holds, and ``client.conn`` tells which. ``unit`` is the Modbus
    unit id of the standard calls (libmerrow's soft elements always send
    255, the batch lists, the motion command and the worker 1). ``timeout``
    is how long, in seconds, a call waits for an answer: the library waits
    in 100 steps, so it is rounded to a multiple of 0.01 s; None keeps the
    library's default, about 0.25 s. A connect makes five attempts of up to
    a second each, whatever ``timeout`` says.

    Use it as a context manager, or call close(). Every call raises a
    VantorError subclass when it fails; none returns a 0 result. A
    connection lost or closed by a failed call is opened again by the next
    standard call or soft-element call.

    Threads: one Client per thread is safe, and each thread's failures are
    its own (the libraries keep the reason of a failure per thread). A
    Client may also be shared by threads: each call holds the client's
    lock and the connection's lock in the library for its whole exchange,
    so calls from several threads run one after the other, and each gets
    its own answer (the calls of a worker, which do not use the
    connection, wait for neither). close() waits for a call in progress
    on another thread; the calls that come after it raise
    NotConnectedError. The libraries run every transaction of the
    process one at a time whatever its connection, so threads gain safety,
    not speed: a thread behind a silent server waits for that server's
    whole timeout. A batch list is one per client (the controller keeps
    one per connection): the client's lock keeps a batch() and a
    batch_read() of two threads apart, but the list read is the one sent
    last, by whichever thread.
    """

    def __init__(
        self,
        host: str,
        port: int = 502,
        unit: int = 1,
        conn: Optional[int] = None,
        timeout: Optional[float] = None,
    ) -> None:
        if not isinstance(host, str):
            raise TypeError(f"host must be a str, not {type(host).__name__}")
        self._host = host
        self._port = _checks.integer("port", port, 0, 65535)
        self._unit = _checks.integer("unit", unit, UNIT_IDS.start, UNIT_IDS.stop - 1)
        if conn is not None:
            _checks.integer("conn", conn, CONNECTION_NUMBERS.start, CONNECTION_NUMBERS.stop - 1)
        if timeout is not None:
            if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
                raise TypeError(f"timeout must be a number of seconds, not {type(timeout).__name__}")
            if not 0 < timeout <= _LONGEST_TIMEOUT_S:
                raise ValueError(f"timeout {timeout} is outside 0 to {_LONGEST_TIMEOUT_S} seconds")
        self._timeout = timeout
        self._address = _dotted_address(host)
        self._lib: Libraries = libraries()
        self._lock = threading.RLock()
        self._closed = True
        self._batch_entries: Optional[list[tuple[int, int]]] = None
        self._workers: list[Worker] = []
        self._conn = self._open(conn)
        self._closed = False

    # -- connection ---------------------------------------------------------

    def _open(self, conn: Optional[int]) -> int:
        """Connects on ``conn``, or on the first number free; the number."""
        what = f"Client({self._host!r}, {self._port})"
        with _rows_lock:
            if conn is None:
                candidates = sorted(
                    (n for n in CONNECTION_NUMBERS if n not in _rows_in_use), key=lambda n: (n in _worker_modes, n)
                )
            else:
                candidates = [conn]
        for number in candidates:
            with _rows_lock:
                taken = number in _rows_in_use
                _rows_in_use.add(number)
            if taken:
                if conn is not None:
                    raise ConnectionInUseError(
                        f"connection {conn} is held by another client of this process",
                        reason=ErrorKind.ALREADY_OPEN,
                        call=what,
                    )
                continue
            try:
                self._connect(number)
                return number
            except BaseException as error:
                with _rows_lock:
                    _rows_in_use.discard(number)
                # A number opened by other code of the process, outside this
                # binding, is passed over when the client picks its own.
                if conn is not None or not isinstance(error, ConnectionInUseError):
                    raise
        raise ConnectionInUseError(
            "every connection number (0 to 255) is held", reason=ErrorKind.ALREADY_OPEN, call=what
        )

    def _connect(self, number: int) -> None:
        lib = self._lib
        what = f"connect to {self._host}:{self._port} (connection {number})"
        # The settings are taken when the socket is made, and a number used
        # before keeps its last ones: every connect sets both.
        lib.mbtcpSetDelay(number, _receive_wait_setting(self._timeout))
        lib.mbtcpSetTimeout(number, _send_timeout_ms(self._timeout))
        lib.mbtcpSetLastError(0)
        # Through libmerrow, whose soft-element calls need its link flag.
        if not lib.Init_ETH_String(self._address.encode("ascii"), number, self._port):
            raise self._failure(what)

    @property
    def host(self) -> str:
        return self._host

    @property
    def port(self) -> int:
        return self._port

    @property
    def unit(self) -> int:
        """The unit id of the standard calls."""
        return self._unit

    @property
    def conn(self) -> int:
        """The connection number in the libraries' table (0 to 255)."""
        return self._conn

    @property
    def timeout(self) -> Optional[float]:
        return self._timeout

    @property
    def closed(self) -> bool:
        return self._closed

    def close(self) -> None:
        """Closes the connection; later calls raise NotConnectedError.

        The libraries clear one process-wide "connected" flag on every close,
        which the workers' snapshot() and queued writes need: a close pauses
        the workers of every client of the process until the next successful
        connect of any of them. libmerrow's link flag is left set, as other
        clients' soft-element calls need it. Idempotent."""
        with self._lock:
            if self._closed:
                return
            self._closed = True
            for worker in self._workers:
                worker._detach()
            self._lib.mbtcpClose(self._conn)
        with _rows_lock:
            _rows_in_use.discard(self._conn)

    def __enter__(self) -> Client:
        return self

    def __exit__(
        self,
        kind: Optional[type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self._closed else "open"
        return f"<vantor.Client {self._host}:{self._port} conn={self._conn} unit={self._unit} {state}>"

    def _where(self) -> str:
        return f"{self._host}:{self._port} (connection {self._conn})"

    def _failure(self, what: str) -> VantorError:
        """The exception for the call that just failed on this thread."""
        reason = int(self._lib.mbtcpLastError())
        if reason:
            text = self._lib.mbtcpErrorText(reason).decode("utf-8", "replace")
        else:
            text = "the call failed without giving a reason (see Api.log)"
        return error_class(reason)(text, reason=reason, call=what)

    def _ensure_open(self, what: str) -> None:
        if self._closed:
            raise NotConnectedError("the client is closed", reason=ErrorKind.NOT_CONNECTED, call=what)

    def _run(self, what: str, function: Callable[..., Any], *args: Any) -> int:
        """Runs one call of the libraries; its result, or the exception for
        the reason it failed."""
        # Under the client's lock, as close() is: a call that found the
        # client open would otherwise reach the library after close(), and
        # the library connects a closed connection again for it, leaving it
        # open for good with its number given free.
        with self._lock:
            return self._run_beside(what, function, *args)

    def _run_beside(self, what: str, function: Callable[..., Any], *args: Any) -> int:
        """_run() without the client's lock, for the worker's calls: they do
        not use the connection, so a close cannot open it again, and a
        queued write or a snapshot must not wait for another thread's call
        on a slow server."""
        self._ensure_open(what)
        # A successful call leaves the thread's last reason as it was.
        self._lib.mbtcpSetLastError(0)
        result = int(function(*args))
        if result == 0:
            raise self._failure(f"{what} on {self._where()}")
        return result

    def _check_answer(self, what: str, answer: Any, function: int, data_bytes: Optional[int] = None) -> None:
        """Raises for an answer the library accepted that is no success: an
        exception answer as long as the one expected, an answer of another
        function, or a read answer that does not carry the items asked."""
        reason = _answers.answer_failure(bytes(answer), function, data_bytes)
        if reason:
            # The thread's last reason is the one raised, as for the failures the library finds.
            self._lib.mbtcpSetLastError(reason)
            raise self._failure(f"{what} on {self._where()}")

    def _unit_for(self, unit: Optional[int]) -> int:
        return self._unit if unit is None else _checks.integer("unit", unit, 0, 255)

    # -- standard function codes --------------------------------------------

    def _read(
        self,
        name: str,
        code: int,
        function: Callable[..., Any],
        address: int,
        count: int,
        unit: Optional[int],
        bits: bool,
    ) -> bytes:
        address = _checks.integer("address", address, 0, _checks.ADDRESS_LIMIT)
        count = _checks.integer("count", count, 1, _READ_BITS if bits else _READ_REGISTERS)
        _checks.span(address, count)
        unit_id = self._unit_for(unit)
        data_bytes = (count + 7) // 8 if bits else 2 * count
        answer = (ctypes.c_ubyte * (9 + data_bytes))()
        received = ctypes.c_int(0)
        what = f"{name}({address}, {count})"
        self._run(what, function, self._conn, unit_id, address, count, answer, ctypes.byref(received))
        self._check_answer(what, answer, code, data_bytes)
        return bytes(answer[9 : 9 + data_bytes])

    @staticmethod
    def _bits(data: bytes, count: int) -> list[bool]:
        return [bool(data[i // 8] >> (i % 8) & 1) for i in range(count)]

    @staticmethod
    def _registers(data: bytes) -> list[int]:
        return [data[i] << 8 | data[i + 1] for i in range(0, len(data), 2)]

    def read_coils(self, address: int, count: int = 1, *, unit: Optional[int] = None) -> list[bool]:
        """Function 1: ``count`` coils (1 to 2000) from ``address`` (0-based)."""
        return self._bits(self._read("read_coils", 1, self._lib.mbtcpfcn01, address, count, unit, True), count)

    def read_discrete_inputs(self, address: int, count: int = 1, *, unit: Optional[int] = None) -> list[bool]:
        """Function 2: ``count`` discrete inputs (1 to 2000) from ``address``."""
        data = self._read("read_discrete_inputs", 2, self._lib.mbtcpfcn02, address, count, unit, True)
        return self._bits(data, count)

    def read_holding_registers(self, address: int, count: int = 1, *, unit: Optional[int] = None) -> list[int]:
        """Function 3: ``count`` holding registers (1 to 125) from ``address``,
        each 0 to 65535."""
        data = self._read("read_holding_registers", 3, self._lib.mbtcpfcn03, address, count, unit, False)
        return self._registers(data)

    def read_input_registers(self, address: int, count: int = 1, *, unit: Optional[int] = None) -> list[int]:
        """Function 4: ``count`` input registers (1 to 125) from ``address``,
        each 0 to 65535."""
        data = self._read("read_input_registers", 4, self._lib.mbtcpfcn04, address, count, unit, False)
        return self._registers(data)

    def write_coil(self, address: int, value: bool, *, unit: Optional[int] = None) -> None:
        """Function 5: switches one coil on (True) or off."""
        address = _checks.integer("address", address, 0, _checks.ADDRESS_LIMIT)
        on = _checks.flag("value", value)
        answer = (ctypes.c_ubyte * 12)()
        received = ctypes.c_int(0)
        what = f"write_coil({address}, {on})"
        self._run(
            what,
            self._lib.mbtcpfcn05,
            self._conn,
            self._unit_for(unit),
            address,
            1,
            int(on),
            answer,
            ctypes.byref(received),
        )
        self._check_answer(what, answer, 5)

    def write_register(self, address: int, value: int, *, unit: Optional[int] = None) -> None:
        """Function 6: one holding register; ``value`` 0 to 65535, or -32768
        to -1 for its two's complement."""
        address = _checks.integer("address", address, 0, _checks.ADDRESS_LIMIT)
        value = _checks.integer("value", value, -0x8000, 0xFFFF)
        answer = (ctypes.c_ubyte * 12)()
        received = ctypes.c_int(0)
        what = f"write_register({address}, {value})"
        self._run(
            what,
            self._lib.mbtcpfcn06,
            self._conn,
            self._unit_for(unit),
            address,
            1,
            value & 0xFFFF,
            answer,
            ctypes.byref(received),
        )
        self._check_answer(what, answer, 6)

    def write_coils(self, address: int, values: Sequence[bool], *, unit: Optional[int] = None) -> None:
        """Function 15: ``values`` (1 to 1968 bools) to the coils from ``address``."""
        address = _checks.integer("address", address, 0, _checks.ADDRESS_LIMIT)
        bits = [_checks.flag("values[]", v) for v in _checks.sequence("values", values)]
        _checks.integer("len(values)", len(bits), 1, _WRITE_BITS)
        _checks.span(address, len(bits))
        packed = bytearray((len(bits) + 7) // 8 + 1)  # whole 16-bit words: the call takes a word pointer
        for i, bit in enumerate(bits):
            packed[i // 8] |= bit << (i % 8)
        data = (ctypes.c_ubyte * len(packed)).from_buffer(packed)
        answer = (ctypes.c_ubyte * 12)()
        received = ctypes.c_int(0)
        what = f"write_coils({address}, [{_checks.counted(len(bits), 'value', 'values')}])"
        self._run(
            what,
            self._lib.mbtcpfcn15,
            self._conn,
            self._unit_for(unit),
            address,
            len(bits),
            ctypes.cast(data, ctypes.POINTER(ctypes.c_ushort)),
            answer,
            ctypes.byref(received),
        )
        self._check_answer(what, answer, 15)

    def write_registers(self, address: int, values: Sequence[int], *, unit: Optional[int] = None) -> None:
        """Function 16: ``values`` (1 to 123 registers, each 0 to 65535 or
        -32768 to -1) to the holding registers from ``address``."""
        address = _checks.integer("address", address, 0, _checks.ADDRESS_LIMIT)
        registers = [
            _checks.integer("values[]", v, -0x8000, 0xFFFF) & 0xFFFF for v in _checks.sequence("values", values)
        ]
        _checks.integer("len(values)", len(registers), 1, _WRITE_REGISTERS)
        _checks.span(address, len(registers))
        data = (ctypes.c_ushort * len(registers))(*registers)
        answer = (ctypes.c_ubyte * 12)()
        received = ctypes.c_int(0)
        what = f"write_registers({address}, [{_checks.counted(len(registers), 'value', 'values')}])"
        self._run(
            what,
            self._lib.mbtcpfcn16,
            self._conn,
            self._unit_for(unit),
            address,
            len(registers),
            data,
            answer,
            ctypes.byref(received),
        )
        self._check_answer(what, answer, 16)

    # -- 32-bit values in holding registers ----------------------------------

    def _read_pairs(self, address: int, count: int, unit: Optional[int]) -> list[int]:
        count = _checks.integer("count", count, 1, _READ_REGISTERS // 2)
        return self.read_holding_registers(address, 2 * count, unit=unit)

    def read_int32(
        self,
        address: int,
        count: int = 1,
        *,
        word_order: WordOrderLike = WordOrder.LOW_FIRST,
        unit: Optional[int] = None,
    ) -> list[int]:
        """``count`` signed 32-bit values (1 to 62), two holding registers each from ``address``."""
        order = words.word_order(word_order)
        return words.to_int32(self._read_pairs(address, count, unit), order)

    def read_uint32(
        self,
        address: int,
        count: int = 1,
        *,
        word_order: WordOrderLike = WordOrder.LOW_FIRST,
        unit: Optional[int] = None,
    ) -> list[int]:
        """``count`` unsigned 32-bit values (1 to 62) from ``address``."""
        order = words.word_order(word_order)
        return words.to_uint32(self._read_pairs(address, count, unit), order)

    def read_float(
        self,
        address: int,
        count: int = 1,
        *,
        word_order: WordOrderLike = WordOrder.LOW_FIRST,
        unit: Optional[int] = None,
    ) -> list[float]:
        """``count`` 32-bit floats (1 to 62) from ``address``."""
        order = words.word_order(word_order)
        return words.to_float(self._read_pairs(address, count, unit), order)

    def write_int32(
        self,
        address: int,
        values: Sequence[int],
        *,
        word_order: WordOrderLike = WordOrder.LOW_FIRST,
        unit: Optional[int] = None,
    ) -> None:
        """Signed 32-bit ``values`` (1 to 61), two holding registers each from ``address``."""
        self.write_registers(address, words.from_int32(_int_list(values), words.word_order(word_order)), unit=unit)

    def write_uint32(
        self,
        address: int,
        values: Sequence[int],
        *,
        word_order: WordOrderLike = WordOrder.LOW_FIRST,
        unit: Optional[int] = None,
    ) -> None:
        """Unsigned 32-bit ``values`` (1 to 61) from ``address``."""
        self.write_registers(address, words.from_uint32(_int_list(values), words.word_order(word_order)), unit=unit)

    def write_float(
        self,
        address: int,
        values: Sequence[float],
        *,
        word_order: WordOrderLike = WordOrder.LOW_FIRST,
        unit: Optional[int] = None,
    ) -> None:
        """32-bit float ``values`` (1 to 61) from ``address``."""
        floats = [_checks.real("values[]", v) for v in _checks.sequence("values", values)]
        self.write_registers(address, words.from_float(floats, words.word_order(word_order)), unit=unit)

    # -- motion command, soft elements, worker --------------------------------

    def write_motion(self, targets: Union[Mapping[int, int], Iterable[tuple[int, int]]], bit: int) -> None:
        """The motion command (private code 0x62, unit id 1): in one request,
        each 32-bit value to the register pair from its address (low half at
        the address) and the coil ``bit`` on. ``targets``: {address: value}
        or (address, value) pairs, 1 to 61 of them, values -2**31 to
        2**32 - 1. Unlike the other calls it does not open a connection that
        a failure closed: it raises SendError then, and the next standard
        call connects again."""
        pairs = list(targets.items()) if isinstance(targets, Mapping) else list(_checks.sequence("targets", targets))
        _checks.integer("len(targets)", len(pairs), 1, _MOTION_VALUES)
        addresses, values = [], []
        for pair in pairs:
            if not isinstance(pair, tuple) or len(pair) != 2:
                raise TypeError(f"targets must hold (address, value) pairs, not {pair!r}")
            addresses.append(_checks.integer("address", pair[0], 0, _checks.ADDRESS_LIMIT))
            value = _checks.integer("value", pair[1], -(1 << 31), (1 << 32) - 1)
            values.append(value - (1 << 32) if value >= 1 << 31 else value)
        bit = _checks.integer("bit", bit, 0, _checks.ADDRESS_LIMIT)
        self._run(
            f"write_motion([{_checks.counted(len(pairs), 'target', 'targets')}], bit={bit})",
            self._lib.WriteMotionCmd,
            (ctypes.c_int * len(values))(*values),
            (ctypes.c_ushort * len(addresses))(*addresses),
            len(values),
            bit,
            self._conn,
        )

    @property
    def vorn(self) -> Vorn:
        """Soft elements of a Vorn PLC on this connection (libmerrow)."""
        from vantor.softelements import Vorn

        return Vorn(self)

    @property
    def zelt(self) -> Zelt:
        """Soft elements of a Zelt PLC on this connection (libmerrow)."""
        from vantor.softelements import Zelt

        return Zelt(self)

    def start_worker(self, mode: int = 0, *, answer_wait: Optional[float] = None) -> Worker:
        """Starts the connection's background worker (see vantor.Worker) and
        returns it; use it as a context manager. ``mode`` 0: 30 axis blocks
        of 25 registers from 5000 and the Y blocks 8000 and 9000 of 64; mode
        1: 12 axis blocks of 18 registers and the Y blocks 6000 and 6020 of
        16. ``answer_wait``: seconds the worker waits for each answer, about
        0.03 by default; a slower controller needs more."""
        from vantor.worker import Worker

        mode = _checks.integer("mode", mode, 0, 1)
        with self._lock:
            self._ensure_open(f"start_worker({mode})")
            with _rows_lock:
                earlier = _worker_modes.get(self._conn)
            if earlier is not None and earlier != mode:
                raise ValueError(
                    f"connection {self._conn} had a worker of mode {earlier}; its image keeps that layout "
                    f"until the process ends: use mode {earlier} or another connection number"
                )
            worker = Worker(self, mode, answer_wait)
            with _rows_lock:
                _worker_modes[self._conn] = mode
            self._workers.append(worker)
            return worker


def _int_list(values: Sequence[int]) -> list[int]:
    return _checks.sequence("values", values)

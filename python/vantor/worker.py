"""The background worker of a connection: libvantor's thread with a TCP
connection of its own, which keeps a local image of a motion controller's
axis and Y registers up to date and sends the writes queued here."""

from __future__ import annotations

import ctypes
import socket
import struct
from dataclasses import dataclass
from types import TracebackType
from typing import TYPE_CHECKING, Optional

from vantor import _checks
from vantor.errors import ErrorKind, NotConnectedError, VantorError

if TYPE_CHECKING:
    from vantor.client import Client

# The worker's row in the connection table, from the connection's own.
WORKER_ROW_OFFSET = 255
# The worker waits five receive calls of its row's receive wait for an
# answer, with a 5 ms pause after each.
_WORKER_RECEIVE_CALLS = 5
_WORKER_RECEIVE_PAUSE_MS = 5


@dataclass(frozen=True)
class Layout:
    """The image of a mode: the first register of every block, and the
    registers per block."""

    axis_addresses: tuple[int, ...]
    axis_registers: int
    y_addresses: tuple[int, ...]
    y_registers: int


LAYOUTS: dict[int, Layout] = {
    0: Layout(tuple(5000 + 100 * i for i in range(30)), 25, (8000, 9000), 64),
    1: Layout((5000, 5100, 5200, 5300, 5400, 5500, 5600, 5700, 6100, 6200, 6300, 6400), 18, (6000, 6020), 16),
}


def _blocks(data: bytes, registers: int) -> list[list[int]]:
    values = [data[i] << 8 | data[i + 1] for i in range(0, len(data), 2)]
    return [values[i : i + registers] for i in range(0, len(values), registers)]


@dataclass(frozen=True)
class Snapshot:
    """A copy of the worker's image.

    ``axes_bytes`` is the main image and ``y_bytes`` the Y image, as the
    controller sent them (every block back to back, registers high byte
    first); each of the two comes whole from one answer of the controller
    (the two may come from successive answers). ``axes[i][k]`` is register
    ``axis_addresses[i] + k`` (0 to 65535), ``y[j][k]`` register
    ``y_addresses[j] + k``. The image is all zero until the worker's first
    answer; blocks beyond the axis count keep their last values."""

    mode: int
    axes_bytes: bytes
    y_bytes: bytes

    @property
    def layout(self) -> Layout:
        return LAYOUTS[self.mode]

    @property
    def axis_addresses(self) -> tuple[int, ...]:
        return self.layout.axis_addresses

    @property
    def y_addresses(self) -> tuple[int, ...]:
        return self.layout.y_addresses

    @property
    def axes(self) -> list[list[int]]:
        return _blocks(self.axes_bytes, self.layout.axis_registers)

    @property
    def y(self) -> list[list[int]]:
        return _blocks(self.y_bytes, self.layout.y_registers)


def _receive_wait_setting(answer_wait: Optional[float]) -> int:
    """The receive-wait setting (1/1000 ms) under which the worker waits
    about ``answer_wait`` seconds for an answer."""
    if answer_wait is None:
        return 0
    if isinstance(answer_wait, bool) or not isinstance(answer_wait, (int, float)):
        raise TypeError(f"answer_wait must be a number of seconds, not {type(answer_wait).__name__}")
    if not 0 < answer_wait <= 60:
        raise ValueError(f"answer_wait {answer_wait} is outside 0 to 60 seconds")
    wait_ms = max(1, round(answer_wait * 1000 / _WORKER_RECEIVE_CALLS) - _WORKER_RECEIVE_PAUSE_MS)
    return wait_ms * 1000


class Worker:
    """The background worker of a client's connection; client.start_worker()
    makes it.

    snapshot() copies the image; set_word(), set_double_word(), set_coil()
    and set_axis_count() queue writes, which return at once and go out in
    the worker's next write request, oldest first. A queued write raises
    NotConnectedError while the worker's link is down (it connects again on
    its own, every pass).

    The library's worker thread runs until the process ends: no call of the
    library stops it. stop() (or leaving the ``with`` block) ends this
    object's use of it, and a later start_worker() on the same connection
    number takes the thread over again. Closing the client stops the worker
    object as well.

    Threads: every method may be called from any thread. The queues have
    locks of their own in the library, and the copies snapshot() takes never
    mix two answers of the controller."""

    def __init__(self, client: Client, mode: int, answer_wait: Optional[float]) -> None:
        self._client = client
        self._mode = mode
        self._stopped = False
        lib = client._lib
        conn = client.conn
        lib.mbtcpSetDelay(conn + WORKER_ROW_OFFSET, _receive_wait_setting(answer_wait))
        address = struct.unpack("=i", socket.inet_aton(client._address))[0]  # network order, as inet_addr gives it
        client._run(f"start_worker({mode})", lib.StartApiExProcess, conn, client.port, address, mode)

    @property
    def mode(self) -> int:
        return self._mode

    @property
    def stopped(self) -> bool:
        return self._stopped

    def stop(self) -> None:
        """Ends this object's use of the worker; idempotent."""
        self._stopped = True

    def _detach(self) -> None:
        self._stopped = True

    def __enter__(self) -> Worker:
        return self

    def __exit__(
        self,
        kind: Optional[type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        self.stop()

    def __repr__(self) -> str:
        state = "stopped" if self._stopped else "running"
        return f"<vantor.Worker mode={self._mode} of {self._client!r} {state}>"

    def _ensure_running(self, what: str) -> None:
        if self._stopped:
            raise NotConnectedError("the worker was stopped", reason=ErrorKind.NOT_CONNECTED, call=what)

    def _copy(self, y: bool) -> bytes:
        lib = self._client._lib
        what = "snapshot()"
        size = self._client._run_beside(what, lib.CopyPlcDataFromLocalBuf, self._client.conn, int(y), None, 0)
        buffer = (ctypes.c_ubyte * size)()
        copied = self._client._run_beside(what, lib.CopyPlcDataFromLocalBuf, self._client.conn, int(y), buffer, size)
        return bytes(buffer[:copied])

    def snapshot(self) -> Snapshot:
        """A copy of the image (see Snapshot); NotConnectedError while the
        client's connection is closed or the library's connected flag is
        down (after any close in the process, until the next connect)."""
        self._ensure_running("snapshot()")
        layout = LAYOUTS[self._mode]
        axes, y = self._copy(False), self._copy(True)
        if len(axes) != 2 * layout.axis_registers * len(layout.axis_addresses) or len(
            y
        ) != 2 * layout.y_registers * len(layout.y_addresses):
            raise VantorError(
                f"the image ({len(axes)} and {len(y)} bytes) is not that of mode {self._mode}", call="snapshot()"
            )
        return Snapshot(self._mode, axes, y)

    def set_word(self, address: int, value: int) -> None:
        """Queues one register write; ``value`` 0 to 65535 or -32768 to -1."""
        what = f"set_word({address}, {value})"
        self._ensure_running(what)
        address = _checks.integer("address", address, 0, _checks.ADDRESS_LIMIT)
        value = _checks.integer("value", value, -0x8000, 0xFFFF)
        self._client._run_beside(what, self._client._lib.SetWord, self._client.conn, address, value)

    def set_double_word(self, address: int, value: int) -> None:
        """Queues a 32-bit write: the low half to ``address``, the high half to
        ``address`` + 1, both in the same request; ``value`` -2**31 to 2**32 - 1."""
        what = f"set_double_word({address}, {value})"
        self._ensure_running(what)
        address = _checks.integer("address", address, 0, _checks.ADDRESS_LIMIT - 1)
        value = _checks.integer("value", value, -(1 << 31), (1 << 32) - 1)
        signed = value - (1 << 32) if value >= 1 << 31 else value
        self._client._run_beside(what, self._client._lib.SetDoubleWord, self._client.conn, address, signed)

    def set_coil(self, address: int, state: bool) -> None:
        """Queues a coil write."""
        what = f"set_coil({address}, {state})"
        self._ensure_running(what)
        address = _checks.integer("address", address, 0, _checks.ADDRESS_LIMIT)
        on = _checks.flag("state", state)
        self._client._run_beside(what, self._client._lib.SetCoilState, self._client.conn, address, int(on))

    def set_axis_count(self, count: int) -> None:
        """How many axis blocks the worker reads (mode 0: 0 to 30, mode 1: 0
        to 12). The worker defines its list anew and queues the count to
        register 1000; the image keeps every block, those beyond the count
        keep their last values."""
        what = f"set_axis_count({count})"
        self._ensure_running(what)
        count = _checks.integer("count", count, 0, len(LAYOUTS[self._mode].axis_addresses))
        self._client._run_beside(what, self._client._lib._SetAxisNum, count, self._client.conn)

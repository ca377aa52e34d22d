"""The exceptions of the binding: one base class, and one subclass per kind
of failure the libraries report, each also derived from the built-in
exception a Python program would catch for it.

    VantorError                                 every failure the libraries report
    +-- ArgumentError (ValueError)              an argument the library refused
    |   +-- ConnectionInUseError                the connection number is open already
    |   +-- UnknownHostError                    the host name has no IPv4 address
    +-- LinkError (ConnectionError)             the connection is down or went down
    |   +-- NotConnectedError                   not open (client closed, worker's link down)
    |   +-- ConnectFailedError                  the connect failed
    |   |   +-- ConnectTimeoutError (TimeoutError)  no connect within its second
    |   +-- SendError                           the request could not be sent
    |   +-- ConnectionLostError                 closed or reset while waiting for the answer
    +-- NoAnswerError (TimeoutError)            a silent device: nothing came back in time
    +-- AnswerError                             an answer came, but not a usable one
    +-- ModbusExceptionError                    a Modbus exception answer, with its code
    +-- PrivateCodeError                        an error answer to a private code, with its code
    +-- BusyError                               a setting refused while a transaction was in progress
    +-- LibraryError (OSError)                  the libraries cannot be found or loaded
"""

from __future__ import annotations

import enum

# A reason is a kind in the high bits and a detail (a system error, an
# exception code) in the low 16 bits, as vantor.h splits it.
_DETAIL_MASK = 0xFFFF


class ErrorKind(enum.IntEnum):
    """The kind of a reason of mbtcpLastError(), as vantor.h numbers them."""

    NONE = 0
    ARGUMENT = 1 << 16
    NOT_CONNECTED = 2 << 16
    ALREADY_OPEN = 3 << 16
    CONNECT_REFUSED = 4 << 16
    CONNECT_TIMEOUT = 5 << 16
    SEND = 6 << 16
    NO_ANSWER = 7 << 16
    SHORT_ANSWER = 8 << 16
    WRONG_ID = 9 << 16
    CONNECTION_LOST = 10 << 16
    EXCEPTION = 11 << 16
    PRIVATE_ERROR = 12 << 16
    UNEXPECTED_ANSWER = 13 << 16
    BUSY = 14 << 16
    UNKNOWN_HOST = 15 << 16


def kind_of(reason: int) -> ErrorKind:
    """The kind of a raw reason; NONE for a kind this binding does not know."""
    try:
        return ErrorKind(reason & ~_DETAIL_MASK)
    except ValueError:
        return ErrorKind.NONE


class VantorError(Exception):
    """A call of the libraries failed.

    Attributes:
        reason: the raw reason the library recorded (kind | detail), 0 when
            the failure was found by the binding itself.
        kind: the reason's ErrorKind.
        detail: the low 16 bits of the reason: the system error of a failed
            connect, send or receive, or the code of an error answer.
        text: the library's sentence for the reason (mbtcpErrorText), or the
            binding's own.
        call: what was being done, e.g. "read_holding_registers(100, 2)".
    """

    def __init__(self, text: str, *, reason: int = 0, call: str = "") -> None:
        super().__init__(f"{call}: {text}" if call else text)
        self.reason = reason
        self.kind = kind_of(reason)
        self.detail = reason & _DETAIL_MASK
        self.text = text
        self.call = call


class ArgumentError(VantorError, ValueError):
    """The library refused an argument (a number outside its range, a count
    the frame cannot carry); the text names it."""


class ConnectionInUseError(ArgumentError):
    """The connection number is open already, in this process."""


class UnknownHostError(ArgumentError):
    """The host name has no IPv4 address (not in the hosts file, not found
    by the resolver); the text names it."""


class LinkError(VantorError, ConnectionError):
    """The connection is not open, could not be opened, or went down."""


class NotConnectedError(LinkError):
    """The connection is not open: the client was closed, or a worker's link
    is down (queued writes are refused then)."""


class ConnectFailedError(LinkError):
    """The connect failed (refused, unreachable); detail: the system error."""


class ConnectTimeoutError(ConnectFailedError, TimeoutError):
    """The server did not accept the connection within the connect's second."""


class SendError(LinkError):
    """The request could not be sent; the connection is closed, and the next
    call connects again."""


class ConnectionLostError(LinkError):
    """The peer closed or reset the connection while the call waited for the
    answer; the next call connects again."""


class NoAnswerError(VantorError, TimeoutError):
    """Nothing came back within the receive loop: a silent device. The
    connection stays open."""


class AnswerError(VantorError):
    """An answer came but could not be used: it came short, belonged to
    another transaction (a late one), or was of another function or carried
    fewer items than asked. ``kind`` tells which."""


class ModbusExceptionError(VantorError):
    """The server answered with a Modbus exception; ``code`` is its exception
    code (1 illegal function, 2 illegal data address, 3 illegal data value,
    ...)."""

    @property
    def code(self) -> int:
        return self.detail


class PrivateCodeError(VantorError):
    """The controller answered a batch list or a motion command with an error
    answer; ``code`` is its error code."""

    @property
    def code(self) -> int:
        return self.detail


class BusyError(VantorError):
    """A setting of the whole library (the exchange lock) was refused, and
    stayed as it was, because a transaction was in progress or waiting."""


class LibraryError(VantorError, OSError):
    """libvantor or libmerrow could not be found or loaded; the text names
    every place that was searched."""


# Every kind the libraries report, and the class it raises.
_CLASS_OF_KIND: dict[ErrorKind, type[VantorError]] = {
    ErrorKind.ARGUMENT: ArgumentError,
    ErrorKind.NOT_CONNECTED: NotConnectedError,
    ErrorKind.ALREADY_OPEN: ConnectionInUseError,
    ErrorKind.CONNECT_REFUSED: ConnectFailedError,
    ErrorKind.CONNECT_TIMEOUT: ConnectTimeoutError,
    ErrorKind.SEND: SendError,
    ErrorKind.NO_ANSWER: NoAnswerError,
    ErrorKind.SHORT_ANSWER: AnswerError,
    ErrorKind.WRONG_ID: AnswerError,
    ErrorKind.CONNECTION_LOST: ConnectionLostError,
    ErrorKind.EXCEPTION: ModbusExceptionError,
    ErrorKind.PRIVATE_ERROR: PrivateCodeError,
    ErrorKind.UNEXPECTED_ANSWER: AnswerError,
    ErrorKind.BUSY: BusyError,
    ErrorKind.UNKNOWN_HOST: UnknownHostError,
}


def error_class(reason: int) -> type[VantorError]:
    """The exception class for a reason of mbtcpLastError()."""
    return _CLASS_OF_KIND.get(kind_of(reason), VantorError)


# The classes are the package's: tracebacks name them vantor.NoAnswerError,
# as a program imports them.
for _class in (ErrorKind, *set(_CLASS_OF_KIND.values()), VantorError, LinkError, LibraryError):
    _class.__module__ = "vantor"

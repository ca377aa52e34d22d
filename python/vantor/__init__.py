"""Python binding of libvantor (Modbus TCP client) and libmerrow (Vorn and
Zelt soft elements), through ctypes.

    import vantor

    with vantor.Client("127.0.0.1", 1502) as client:
        client.write_registers(100, [1234, 5678])
        print(client.read_holding_registers(100, 2))    # [1234, 5678]
        print(client.vorn.read(40, 100, 2))             # the same registers, as Vorn elements

Every failed call raises a VantorError subclass (see vantor.errors); the
libraries are found as vantor.load_library() tells.
"""

from vantor._library import ENVIRONMENT_VARIABLE, load_library
from vantor.client import Client
from vantor.errors import (
    AnswerError,
    ArgumentError,
    BusyError,
    ConnectFailedError,
    ConnectionInUseError,
    ConnectionLostError,
    ConnectTimeoutError,
    ErrorKind,
    LibraryError,
    LinkError,
    ModbusExceptionError,
    NoAnswerError,
    NotConnectedError,
    PrivateCodeError,
    SendError,
    UnknownHostError,
    VantorError,
)
from vantor.softelements import VORN_TYPES, ZELT_TYPES, ElementType, Vorn, Zelt
from vantor.words import WordOrder, from_float, from_int32, from_uint32, to_float, to_int32, to_uint32
from vantor.worker import LAYOUTS, Layout, Snapshot, Worker

__version__ = "1.0.0"

__all__ = [
    "ENVIRONMENT_VARIABLE",
    "LAYOUTS",
    "VORN_TYPES",
    "ZELT_TYPES",
    "AnswerError",
    "ArgumentError",
    "BusyError",
    "Client",
    "ConnectFailedError",
    "ConnectTimeoutError",
    "ConnectionInUseError",
    "ConnectionLostError",
    "ElementType",
    "ErrorKind",
    "Layout",
    "LibraryError",
    "LinkError",
    "ModbusExceptionError",
    "NoAnswerError",
    "NotConnectedError",
    "PrivateCodeError",
    "SendError",
    "Snapshot",
    "UnknownHostError",
    "VantorError",
    "Vorn",
    "WordOrder",
    "Worker",
    "Zelt",
    "from_float",
    "from_int32",
    "from_uint32",
    "load_library",
    "to_float",
    "to_int32",
    "to_uint32",
]

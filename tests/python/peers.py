"""The peers of the binding's tests, apart from the libraries: the simulator
as a process of its own, a plain-socket Modbus client that reads and sets
its memory, and a scripted server for the tables the simulator cannot be
given (discrete inputs, input registers)."""

from __future__ import annotations

import os
import re
import select
import socket
import struct
import subprocess
import threading
from pathlib import Path
from typing import Optional

REPOSITORY = Path(__file__).resolve().parents[2]
PLCSIM = os.environ.get("VANTOR_PLCSIM", str(REPOSITORY / "build" / "bin" / "plcsim"))
WAIT_S = 5.0


class Simulator:
    """plcsim on a free loopback port, with the options given."""

    def __init__(self, *options: str) -> None:
        self.process = subprocess.Popen(
            [PLCSIM, "--port", "0", *options], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True
        )
        assert self.process.stdout is not None
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT_S)
        line = self.process.stdout.readline() if ready else ""
        found = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
        if found is None:
            self.stop()
            raise RuntimeError(f"plcsim did not start: {line!r}")
        self.port = int(found.group(1))

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(WAIT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(WAIT_S)
        if self.process.stdout is not None:
            self.process.stdout.close()

    def raw(self) -> RawModbus:
        return RawModbus(self.port)


class RawModbus:
    """A Modbus TCP client over a plain socket, to see and set a server's
    memory without the libraries."""

    def __init__(self, port: int) -> None:
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=WAIT_S)
        self.transaction = 0

    def close(self) -> None:
        self.socket.close()

    def __enter__(self) -> RawModbus:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def _receive(self, length: int) -> bytes:
        data = b""
        while len(data) < length:
            piece = self.socket.recv(length - len(data))
            if not piece:
                raise ConnectionError("the server closed the connection")
            data += piece
        return data

    def exchange(self, pdu: bytes, unit: int = 1) -> bytes:
        self.transaction = (self.transaction + 1) & 0xFFFF
        self.socket.sendall(struct.pack(">HHHB", self.transaction, 0, len(pdu) + 1, unit) + pdu)
        tid, _, length, _ = struct.unpack(">HHHB", self._receive(7))
        answer = self._receive(length - 1)
        assert tid == self.transaction
        if answer[0] & 0x80:
            raise RuntimeError(f"exception {answer[1]} to function {pdu[0]}")
        return answer

    def coils(self, address: int, count: int = 1) -> list[bool]:
        data = self.exchange(struct.pack(">BHH", 1, address, count))[2:]
        return [bool(data[i // 8] >> (i % 8) & 1) for i in range(count)]

    def holding(self, address: int, count: int = 1) -> list[int]:
        data = self.exchange(struct.pack(">BHH", 3, address, count))[2:]
        return list(struct.unpack(f">{count}H", data))

    def set_coils(self, address: int, values: list[bool]) -> None:
        packed = bytearray((len(values) + 7) // 8)
        for i, value in enumerate(values):
            packed[i // 8] |= int(value) << (i % 8)
        self.exchange(struct.pack(">BHHB", 15, address, len(values), len(packed)) + bytes(packed))

    def set_holding(self, address: int, values: list[int]) -> None:
        pdu = struct.pack(f">BHHB{len(values)}H", 16, address, len(values), 2 * len(values), *values)
        self.exchange(pdu)


def input_bit(address: int) -> bool:
    """The scripted server's discrete input at ``address``."""
    return address % 3 == 0 or address % 7 == 1


def input_register(address: int) -> int:
    """The scripted server's input register at ``address``."""
    return (address * 7919 + 13) & 0xFFFF


class InputServer:
    """Answers functions 2 and 4 from input_bit() and input_register(), and
    notes the unit id of every request."""

    def __init__(self) -> None:
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.units: list[int] = []
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self) -> None:
        self.listener.settimeout(0.1)
        connection: Optional[socket.socket] = None
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            connection.settimeout(0.1)
            buffer = b""
            while not self.stopping:
                try:
                    piece = connection.recv(512)
                except socket.timeout:
                    continue
                except OSError:
                    break
                if not piece:
                    break
                buffer += piece
                while len(buffer) >= 12:
                    tid, _, _, unit, function, address, count = struct.unpack(">HHHBBHH", buffer[:12])
                    buffer = buffer[12:]
                    self.units.append(unit)
                    if function == 2:
                        packed = bytearray((count + 7) // 8)
                        for i in range(count):
                            packed[i // 8] |= input_bit(address + i) << (i % 8)
                        pdu = struct.pack(">BB", 2, len(packed)) + bytes(packed)
                    else:
                        values = [input_register(address + i) for i in range(count)]
                        pdu = struct.pack(f">BB{count}H", 4, 2 * count, *values)
                    connection.sendall(struct.pack(">HHHB", tid, 0, len(pdu) + 1, unit) + pdu)
            connection.close()

    def stop(self) -> None:
        self.stopping = True
        self.thread.join(WAIT_S)
        self.listener.close()

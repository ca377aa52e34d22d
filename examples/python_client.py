"""Reads and writes a PLC's memory with the vantor package: holding registers,
coils and a float over standard Modbus, Vorn soft elements, a batch list, and
a background worker's image of the axis registers.

    python3 python_client.py [address, default 127.0.0.1] [port, default 1502: plcsim's]
"""

import sys
import time

import vantor


def main() -> int:
    host = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 1502
    try:
        with vantor.Client(host, port) as client:
            # Addresses count from 0, as on the wire: register 100 is mbpoll's -r 101.
            client.write_registers(100, [1234, 5678])
            print("holding registers 100-101:", client.read_holding_registers(100, 2))
            client.write_coils(10, [True, False, True])
            print("coils 10-12:", client.read_coils(10, 3))
            client.write_float(200, [3.25], word_order=vantor.WordOrder.LOW_FIRST)
            print("float in registers 200-201:", client.read_float(200, word_order=vantor.WordOrder.LOW_FIRST)[0])

            # The same memory as Vorn soft elements: type 35 bits are coils, type 40
            # registers, type 45 32-bit values in two registers (low half first).
            client.vorn.write_int32(45, 300, [-100000])
            print("vorn type 45, element 300:", client.vorn.read_int32(45, 300)[0])
            # A batch list: coil 10, register 100 and registers 300-301 in one request.
            print("batch list:", client.vorn.batch([(35, 10), (40, 100), (45, 300)]))

            # A background worker keeps a live image of the axis registers and
            # sends the writes queued to it.
            with client.start_worker(mode=0) as worker:
                worker.set_double_word(5010, 123456)  # axis 0, registers 10-11 of its block
                deadline = time.monotonic() + 5
                while time.monotonic() < deadline:
                    axis = worker.snapshot().axes[0]
                    if vantor.to_int32(axis[10:12])[0] == 123456:
                        print("registers 5010-5011 in the worker's image:", vantor.to_int32(axis[10:12])[0])
                        return 0
                    time.sleep(0.01)
            print("the worker's image did not show the write", file=sys.stderr)
            return 1
    except vantor.VantorError as error:
        # error.kind, error.text and, for an exception answer, error.code tell more.
        print(f"failed: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())

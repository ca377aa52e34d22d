"""Threads: a client each, or one client shared; every thread gets its own
answers and its own failures."""

from __future__ import annotations

import threading
from typing import Callable

import pytest

import vantor
from peers import Simulator

THREADS = 8
ROUNDS = 40


def run_threads(work: Callable[[int], None]) -> None:
    """Runs ``work(number)`` on THREADS threads at once; re-raises the first
    failure of any of them."""
    failures: list[BaseException] = []
    start = threading.Barrier(THREADS)

    def body(number: int) -> None:
        try:
            start.wait(5)
            work(number)
        except BaseException as failure:
            failures.append(failure)

    threads = [threading.Thread(target=body, args=(n,)) for n in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    assert not any(thread.is_alive() for thread in threads)
    if failures:
        raise failures[0]


def test_a_client_per_thread(simulator: Simulator) -> None:
    def work(number: int) -> None:
        with vantor.Client("127.0.0.1", simulator.port) as client:
            for i in range(ROUNDS):
                client.write_registers(2000 + 10 * number, [number, i])
                assert client.read_holding_registers(2000 + 10 * number, 2) == [number, i]
                client.vorn.write_int32(45, 3000 + 10 * number, [-i * number])
                assert client.vorn.read_int32(45, 3000 + 10 * number) == [-i * number]

    run_threads(work)


def test_one_client_shared_by_threads(simulator: Simulator) -> None:
    with vantor.Client("127.0.0.1", simulator.port) as client:

        def work(number: int) -> None:
            for i in range(ROUNDS):
                client.write_register(4000 + number, i)
                assert client.read_holding_registers(4000 + number) == [i]
                assert client.vorn.batch([(40, 4000 + number)]) == [i]

        run_threads(work)


def test_each_thread_gets_its_own_failures(start_simulator: Callable[..., Simulator]) -> None:
    silent = start_simulator("--fault", "silent")
    refusing = start_simulator("--fault", "exception:2")
    healthy = start_simulator()
    servers = [silent, refusing, healthy]
    expected: list[type[BaseException] | None] = [vantor.NoAnswerError, vantor.ModbusExceptionError, None]

    def work(number: int) -> None:
        server = number % 3
        with vantor.Client("127.0.0.1", servers[server].port) as client:
            for _ in range(5):
                error = expected[server]
                if error is None:
                    assert client.read_coils(0, 8) == [False] * 8
                else:
                    with pytest.raises(error):
                        client.read_coils(0, 8)

    run_threads(work)


def test_a_close_while_threads_call_leaves_the_connection_closed(simulator: Simulator) -> None:
    # A call that found the client open but reached the library after the
    # close would have the library connect again, for good.
    for _ in range(10):
        client = vantor.Client("127.0.0.1", simulator.port, conn=7)
        closed = threading.Event()
        calling = threading.Semaphore(0)

        def work(number: int) -> None:
            client.read_holding_registers(number)
            calling.release()
            while not closed.is_set():
                try:
                    client.read_holding_registers(number)
                except vantor.NotConnectedError:
                    return

        readers = [threading.Thread(target=work, args=(n,)) for n in range(3)]
        for reader in readers:
            reader.start()
        for reader in readers:
            assert calling.acquire(timeout=10)
        client.close()
        closed.set()
        for reader in readers:
            reader.join(10)
        assert not any(reader.is_alive() for reader in readers)
        # The number is free, in the binding and in the library.
        vantor.Client("127.0.0.1", simulator.port, conn=7).close()

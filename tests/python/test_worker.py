"""The background worker: its snapshots follow the simulator's moving axes,
each one taken whole from one answer, and the writes queued to it reach the
controller."""

from __future__ import annotations

import threading
import time
from typing import Callable, Iterator, TypeVar

import pytest

import vantor
from peers import Simulator

T = TypeVar("T")
STILL_AXIS = 10  # the simulator's axis whose block is a Y block in mode 1
WAIT_S = 5.0


def step(axis: int) -> int:
    """The counts the simulator moves an axis per tick of its animation."""
    return 10 * (axis + 1)


def eventually(probe: Callable[[], T], done: Callable[[T], bool]) -> T:
    """``probe()`` until ``done`` holds for its result, within WAIT_S."""
    deadline = time.monotonic() + WAIT_S
    while True:
        value = probe()
        if done(value) or time.monotonic() > deadline:
            return value
        time.sleep(0.01)


def ticks(snapshot: vantor.Snapshot) -> dict[int, int]:
    """The animation ticks each moving axis of the snapshot has seen."""
    seen = {}
    for block, address in zip(snapshot.axes, snapshot.axis_addresses):
        axis = (address - 5000) // 100
        if axis != STILL_AXIS:
            position = vantor.to_uint32(block[0:2])[0]
            assert position % step(axis) == 0, (axis, position)
            seen[axis] = position // step(axis)
    return seen


@pytest.fixture(scope="module")
def animated() -> Iterator[Simulator]:
    started = Simulator("--animate")
    yield started
    started.stop()


@pytest.mark.parametrize("mode, blocks, registers, y_blocks, y_registers", [(0, 30, 25, 2, 64), (1, 12, 18, 2, 16)])
def test_snapshots_follow_the_moving_axes_one_answer_at_a_time(
    animated: Simulator, mode: int, blocks: int, registers: int, y_blocks: int, y_registers: int
) -> None:
    with vantor.Client("127.0.0.1", animated.port) as client, client.start_worker(mode) as worker:
        first = eventually(worker.snapshot, lambda s: max(ticks(s).values()) > 0)
        assert [len(b) for b in first.axes] == [registers] * blocks
        assert [len(b) for b in first.y] == [y_registers] * y_blocks
        assert (
            len(first.axes_bytes) == 2 * blocks * registers
            and first.axes[0][0] == first.axes_bytes[0] << 8 | first.axes_bytes[1]
        )
        seen = [ticks(first)]
        for _ in range(20):
            time.sleep(0.03)
            seen.append(ticks(worker.snapshot()))
        for snapshot_ticks in seen:
            # Every axis moves on the same tick: a copy mixing two answers
            # would show axes at different ticks.
            assert len(set(snapshot_ticks.values())) == 1, snapshot_ticks
        counts = [next(iter(t.values())) for t in seen]
        assert counts == sorted(counts) and counts[-1] > counts[0]


def test_queued_writes_reach_the_controller_and_the_image(animated: Simulator) -> None:
    with vantor.Client("127.0.0.1", animated.port) as client, client.start_worker(0) as worker, animated.raw() as raw:
        worker.set_double_word(5010, -123456)
        worker.set_word(8003, 4711)
        worker.set_coil(20, True)
        image = eventually(worker.snapshot, lambda s: s.axes[0][10:12] == vantor.from_int32([-123456]))
        assert vantor.to_int32(image.axes[0][10:12]) == [-123456]
        assert eventually(worker.snapshot, lambda s: s.y[0][3] == 4711).y[0][3] == 4711
        assert eventually(lambda: raw.coils(20), lambda bits: bits == [True]) == [True]
        assert raw.holding(5010, 2) == vantor.from_int32([-123456])


def test_axes_beyond_the_axis_count_stop_changing(animated: Simulator) -> None:
    with vantor.Client("127.0.0.1", animated.port) as client, client.start_worker(0) as worker, animated.raw() as raw:
        eventually(worker.snapshot, lambda s: max(ticks(s).values()) > 0)
        worker.set_axis_count(2)
        assert eventually(lambda: raw.holding(1000), lambda r: r == [2]) == [2]
        time.sleep(0.2)  # answers of the old list may still be on their way
        before = worker.snapshot()
        after = eventually(worker.snapshot, lambda s: s.axes[0][0:2] != before.axes[0][0:2])
        assert after.axes[0][0:2] != before.axes[0][0:2]
        assert after.axes[5] == before.axes[5] and after.axes[29] == before.axes[29]
        worker.set_axis_count(30)


def test_a_worker_without_its_link_refuses_queued_writes(start_simulator: Callable[..., Simulator]) -> None:
    simulator = start_simulator()
    with vantor.Client("127.0.0.1", simulator.port) as client, client.start_worker(0) as worker:
        worker.set_word(8000, 1)
        simulator.stop()

        def queue() -> object:
            try:
                worker.set_word(8000, 2)
            except vantor.NotConnectedError as refused:
                return refused
            return None

        refused = eventually(queue, lambda r: r is not None)
        assert isinstance(refused, vantor.NotConnectedError) and isinstance(refused, ConnectionError)


def test_a_stopped_worker_and_a_closed_client_refuse(animated: Simulator) -> None:
    with vantor.Client("127.0.0.1", animated.port) as client:
        with client.start_worker(0) as worker:
            worker.snapshot()
        assert worker.stopped
        with pytest.raises(vantor.NotConnectedError):
            worker.snapshot()
        again = client.start_worker(0)
        again.snapshot()
        with pytest.raises(ValueError):
            client.start_worker(1)  # this number's image has mode 0's layout now
    with pytest.raises(vantor.NotConnectedError):
        again.set_word(8000, 1)


def test_queued_writes_and_snapshots_do_not_wait_for_a_call_on_the_connection(
    start_simulator: Callable[..., Simulator]
) -> None:
    # The client's own connection, the simulator's first, is silent; the worker's answers.
    simulator = start_simulator("--fault", "silent", "--fault-connection", "0")
    with vantor.Client("127.0.0.1", simulator.port, timeout=3.0) as client, client.start_worker(0) as worker:

        def wait_for_the_silent_server() -> None:
            try:
                client.read_holding_registers(0)
            except vantor.NoAnswerError:
                pass

        def worker_call(call: Callable[[], object]) -> None:
            try:
                call()
            except vantor.NotConnectedError:
                pass  # the workers of earlier tests, whose simulators are gone, clear the connected flag

        waiting = threading.Thread(target=wait_for_the_silent_server)
        waiting.start()
        time.sleep(0.2)  # the read is under way, with the client's lock
        worker_call(lambda: worker.set_word(8000, 1))
        worker_call(worker.snapshot)
        assert waiting.is_alive()
        waiting.join(10)
        assert not waiting.is_alive()

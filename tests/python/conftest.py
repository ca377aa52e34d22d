"""Fixtures of the binding's tests: the package from the source tree, the
simulator, and clients on it."""

from __future__ import annotations

import sys
from typing import Callable, Iterator

import pytest

from peers import REPOSITORY, Simulator

sys.path.insert(0, str(REPOSITORY / "python"))

import vantor  # noqa: E402


@pytest.fixture
def start_simulator() -> Iterator[Callable[..., Simulator]]:
    """Starts simulators with the options given; all stop after the test."""
    started: list[Simulator] = []

    def start(*options: str) -> Simulator:
        started.append(Simulator(*options))
        return started[-1]

    yield start
    for simulator in started:
        simulator.stop()


@pytest.fixture(scope="module")
def simulator() -> Iterator[Simulator]:
    """One simulator without faults for the tests of a module."""
    started = Simulator()
    yield started
    started.stop()


@pytest.fixture
def client(simulator: Simulator) -> Iterator[vantor.Client]:
    with vantor.Client("127.0.0.1", simulator.port) as opened:
        yield opened

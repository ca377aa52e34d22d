"""What an answer that libvantor accepted says. libvantor accepts any answer
of the expected length that carries the request's transaction id: an
exception answer padded to that length, an answer of another function, or a
read answer whose byte count does not cover the items asked would otherwise
pass as data."""

from __future__ import annotations

from typing import Optional

from vantor.errors import ErrorKind

# The function byte follows the 7-byte MBAP header; an exception answer
# carries the request's code with the high bit set and its exception code
# next, where a read answer has its byte count.
_FUNCTION_AT = 7
_BYTE_COUNT_AT = 8
_EXCEPTION_FLAG = 0x80


def answer_failure(answer: bytes, function: int, data_bytes: Optional[int] = None) -> int:
    """The reason (as mbtcpLastError gives one) why an accepted answer to
    ``function`` is no success, 0 when it is one. ``data_bytes``: the data
    bytes a read asked for; None for a write, whose answer has no byte
    count."""
    code = answer[_FUNCTION_AT]
    if code == function | _EXCEPTION_FLAG:
        return int(ErrorKind.EXCEPTION) | answer[_BYTE_COUNT_AT]
    if code != function or (data_bytes is not None and answer[_BYTE_COUNT_AT] < data_bytes):
        return int(ErrorKind.UNEXPECTED_ANSWER)
    return 0

// The simulator's faults as one expression each, so that a table row names
// the fault it means and the settings that kind reads, and nothing else.
#pragma once

#include "sim/plcsim.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

// A fault of a kind that reads no setting (Silent, WrongTid, Close, Reset, ...).
inline plcsim::Fault faultOf(plcsim::FaultKind kind)
{
    plcsim::Fault fault;
    fault.kind = kind;
    return fault;
}

inline plcsim::Fault delayed(int pauseMs)
{
    plcsim::Fault fault = faultOf(plcsim::FaultKind::Delay);
    fault.pauseMs = pauseMs;
    return fault;
}

// The answer leaves pauseMs after its request arrived, or after the answer
// before it left if that is later, while later requests are read.
inline plcsim::Fault lagged(int pauseMs)
{
    plcsim::Fault fault = faultOf(plcsim::FaultKind::Lag);
    fault.pauseMs = pauseMs;
    return fault;
}

// The answer cut at the byte offsets (ascending), pauseMs before each piece but the first.
inline plcsim::Fault splitAt(std::vector<std::size_t> offsets, int pauseMs)
{
    plcsim::Fault fault = faultOf(plcsim::FaultKind::Split);
    fault.splitAt = std::move(offsets);
    fault.pauseMs = pauseMs;
    return fault;
}

// `count` bytes 0xEE after the answer, its length field unchanged.
inline plcsim::Fault extraBytes(int count)
{
    plcsim::Fault fault = faultOf(plcsim::FaultKind::ExtraBytes);
    fault.extraBytes = count;
    return fault;
}

// Only the first `size` bytes of the answer.
inline plcsim::Fault truncatedTo(std::size_t size)
{
    plcsim::Fault fault = faultOf(plcsim::FaultKind::Truncate);
    fault.truncateTo = size;
    return fault;
}

// The 9-byte Modbus exception answer with `code`.
inline plcsim::Fault exception(std::uint8_t code)
{
    plcsim::Fault fault = faultOf(plcsim::FaultKind::Exception);
    fault.exceptionCode = code;
    return fault;
}

// The error answer of a private code, `code` at byte 8: as long as the
// normal answer, or `length` bytes (at least 9).
inline plcsim::Fault privateError(std::uint8_t code, std::size_t length = 0)
{
    plcsim::Fault fault = faultOf(plcsim::FaultKind::PrivateError);
    fault.exceptionCode = code;
    fault.errorLength = length;
    return fault;
}

// The answer kept until the next request on the same connection arrives.
inline plcsim::Fault holdUntilNext() { return faultOf(plcsim::FaultKind::HoldUntilNext); }

} // namespace testsupport

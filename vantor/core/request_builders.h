// The request builders of the standard codes as the library uses them: each
// takes the next transaction id, writes the frame and records in the row how
// many bytes the exchange sends and expects. Row held: the caller holds
// sock[nport].csPort, so that no other call replaces the lengths between
// framing and transaction.
#pragma once

#include "vantor/core/request_frames.h"

#include <cstdint>
#include <optional>

namespace vantor::core {

// Row held. Records a frame's lengths in the row (wSendLeg, wReadLeg).
FrameLengths recordLengths(int nport, FrameLengths lengths);

// Empty when refused: a quantity that cannot be framed, or missing data; then
// nothing is written and no id is taken. A function code the builder does not
// know takes an id, writes bytes 0-3 and gives lengths 0.
std::optional<FrameLengths> buildReadRequest(int nport, int unit, std::uint8_t function, std::uint8_t* frame, int start,
                                             int quantity);
std::optional<FrameLengths> buildSingleWriteRequest(int nport, int unit, std::uint8_t function, std::uint8_t* frame,
                                                    int value, int address);
std::optional<FrameLengths> buildMultipleWriteRequest(int nport, int unit, std::uint8_t function, std::uint8_t* frame,
                                                      const unsigned short* data, int start, int quantity);

} // namespace vantor::core

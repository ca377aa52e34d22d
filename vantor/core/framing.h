// The request builders used inside the library (the exported ones are in vantor.h).
#pragma once

#include <cstdint>

namespace vantor::core {

// Takes the next transaction id: every request gets its own.
std::uint16_t takeTransactionId();

// Largest quantities a read request can carry and whose answer length the
// row can record.
constexpr int kMaxReadQuantityField = 0xFFFF;
constexpr int kMaxRecordableRegisterRead = (0xFFFF - 9) / 2;

bool readQuantityFits(std::uint8_t function, int quantity);
bool writeQuantityFits(std::uint8_t function, int quantity);

} // namespace vantor::core

// Pure builders of the standard request frames: bytes out, no I/O, no table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor::core {

// Modbus application protocol: the MBAP header is 7 bytes, the function code
// follows at byte 7.
constexpr std::size_t kHeaderBytes = 7;
// The byte-count field of codes 15 and 16 is one byte wide.
constexpr int kMaxByteCount = 255;
// Requests of the function-code calls are built in a buffer of this size.
constexpr std::size_t kRequestBufferBytes = 264;

struct FrameLengths {
    std::uint16_t send = 0; // request bytes
    std::uint16_t read = 0; // answer bytes expected
};

void putWord(std::uint8_t* at, std::uint16_t value);
void putHeaderStart(std::uint8_t* frame, std::uint16_t transactionId); // bytes 0-3

// Each writes bytes 4 on (the length field, unit, function and data) of a
// request whose bytes 0-3 are already in place, and gives its lengths.
FrameLengths buildRead(std::uint8_t* frame, std::uint8_t unit, std::uint8_t function, std::uint16_t start,
                       std::uint16_t quantity);
FrameLengths buildSingleWrite(std::uint8_t* frame, std::uint8_t unit, std::uint8_t function, std::uint16_t address,
                              std::uint16_t value);
// data holds byteCount bytes for code 15 (coils packed, as they lie in
// memory) and quantity words for code 16.
FrameLengths buildMultipleWrite(std::uint8_t* frame, std::uint8_t unit, std::uint8_t function, std::uint16_t start,
                                std::uint16_t quantity, const unsigned short* data);

// The answer's byte count for a read of `quantity` items, and the byte count
// of a multiple write.
int readByteCount(std::uint8_t function, int quantity);
int writeByteCount(std::uint8_t function, int quantity);

} // namespace vantor::core

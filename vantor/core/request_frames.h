// Pure builders of the standard request frames: bytes out, no I/O, no table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor::core {

// The byte-count field of codes 15 and 16 is one byte wide.
constexpr int kMaxByteCount = 255;
// The quantity field of a read is 16 bits wide; a register read's answer
// length must fit the 16-bit expected length as well.
constexpr int kMaxReadQuantityField = 0xFFFF;
constexpr int kMaxRecordableRegisterRead = (0xFFFF - 9) / 2;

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
// memory) and quantity words for code 16. The quantity must fit (below).
FrameLengths buildMultipleWrite(std::uint8_t* frame, std::uint8_t unit, std::uint8_t function, std::uint16_t start,
                                std::uint16_t quantity, const unsigned short* data);

// Whether a read (codes 1 to 4) or multiple write (15, 16) of `quantity`
// items can be framed: the quantity and byte-count fields hold it, and the
// expected answer length fits its 16 bits. Any int is safe to ask about.
bool readQuantityFits(std::uint8_t function, int quantity);
bool writeQuantityFits(std::uint8_t function, int quantity);
// The most items those fields hold, for a read or a multiple write of `function`.
int mostReadQuantity(std::uint8_t function);
int mostWriteQuantity(std::uint8_t function);

} // namespace vantor::core

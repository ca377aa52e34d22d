/*
 * Encodes the standard requests byte by byte and works out how long each request and its normal
 * answer are. A frame is finished in two steps: the header start puts in the id, then one of the
 * builders fills everything from byte 4. The builders trust their quantities, so the limit checks
 * have to come first; the limits follow from the width of the byte-count and length fields.
 */
#include "vantor/core/request_frames.h"

#include <cstring>

namespace vantor::core {

namespace {
// Serves single writes as well: both frames end with two words after the function byte.
constexpr std::uint16_t kReadRequestBytes = 12;
constexpr std::uint16_t kWriteAnswerBytes = 12;
constexpr std::uint16_t kMultipleWriteFixedBytes = 13; // header, function, start, quantity, byte count

// `length` counts the bytes from the unit onward, not the whole frame.
void putUnitAndFunction(std::uint8_t* frame, std::uint16_t length, std::uint8_t unit, std::uint8_t function)
{
    putWord(frame + 4, length);
    frame[6] = unit;
    frame[7] = function;
}

// Coils and inputs are packed eight to a byte, rounded up, so 10 take 2 bytes; registers take 2
// bytes each.
int readByteCount(std::uint8_t function, int quantity) { return function <= 2 ? (quantity + 7) / 8 : 2 * quantity; }

int writeByteCount(std::uint8_t function, int quantity) { return function == 15 ? (quantity + 7) / 8 : 2 * quantity; }

} // namespace

// High byte first, whatever the host's byte order: 0x1234 is written as 0x12, 0x34.
void putWord(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

void putHeaderStart(std::uint8_t* frame, std::uint16_t transactionId)
{
    putWord(frame, transactionId);
    // The protocol id, which is 0 for Modbus.
    putWord(frame + 2, 0);
}

// The register limit is 32763, whose answer of 2 * 32763 + 9 = 65535 bytes just fits 16 bits.
int mostReadQuantity(std::uint8_t function)
{
    return function <= 2 ? kMaxReadQuantityField : kMaxRecordableRegisterRead;
}

// Gives 2040 coils (255 full bytes) or 127 registers (254 bytes).
int mostWriteQuantity(std::uint8_t function) { return function == 15 ? kMaxByteCount * 8 : kMaxByteCount / 2; }

// Compared before any arithmetic, so that no quantity can overflow.
bool readQuantityFits(std::uint8_t function, int quantity)
{
    return quantity >= 0 && quantity <= mostReadQuantity(function);
}

bool writeQuantityFits(std::uint8_t function, int quantity)
{
    return quantity >= 0 && quantity <= mostWriteQuantity(function);
}

FrameLengths buildRead(std::uint8_t* frame, std::uint8_t unit, std::uint8_t function, std::uint16_t start,
                       std::uint16_t quantity)
{
    putUnitAndFunction(frame, 6, unit, function);
    putWord(frame + 8, start);
    putWord(frame + 10, quantity);
    // Nine bytes precede the data: header, function and byte count. Three registers give 15.
    auto expected = static_cast<std::uint16_t>(readByteCount(function, quantity) + 9);
    return {kReadRequestBytes, expected};
}

FrameLengths buildSingleWrite(std::uint8_t* frame, std::uint8_t unit, std::uint8_t function, std::uint16_t address,
                              std::uint16_t value)
{
    putUnitAndFunction(frame, 6, unit, function);
    putWord(frame + 8, address);
    putWord(frame + 10, value);
    return {kReadRequestBytes, kWriteAnswerBytes};
}

FrameLengths buildMultipleWrite(std::uint8_t* frame, std::uint8_t unit, std::uint8_t function, std::uint16_t start,
                                std::uint16_t quantity, const unsigned short* data)
{
    // The cast loses nothing only while the quantity is within mostWriteQuantity().
    auto byteCount = static_cast<std::uint8_t>(writeByteCount(function, quantity));
    // The 7 are unit, function, start, quantity and byte count; two registers give a field of 11
    // and a frame of 17 bytes.
    putUnitAndFunction(frame, static_cast<std::uint16_t>(byteCount + 7), unit, function);
    putWord(frame + 8, start);
    putWord(frame + 10, quantity);
    frame[12] = byteCount;
    if (function == 15) {
        if (byteCount > 0) // no coils: data may be null
            std::memcpy(frame + 13, data, byteCount);
    } else {
        // Registers go through putWord one by one because host words may be stored low byte first;
        // the coil bytes above are copied as they are.
        for (int k = 0; k < quantity; ++k)
            putWord(frame + 13 + 2 * k, data[k]);
    }
    return {static_cast<std::uint16_t>(byteCount + kMultipleWriteFixedBytes), kWriteAnswerBytes};
}

} // namespace vantor::core

#include "vantor/core/request_builders.h"

#include "vantor/core/connection_table.h"

namespace vantor::core {

namespace {

constexpr std::uint16_t kCoilOn = 0xFF00;

} // namespace

// Passes the lengths through unchanged, so a builder can record and return them in one step.
FrameLengths recordLengths(int nport, FrameLengths lengths)
{
    sock[nport].wSendLeg = lengths.send;
    sock[nport].wReadLeg = lengths.read;
    return lengths;
}

std::optional<FrameLengths> buildReadRequest(int nport, int unit, std::uint8_t function, std::uint8_t* frame, int start,
                                             int quantity)
{
    const bool read = function >= 1 && function <= 4;
    // The check must precede the cast to 16 bits below: a quantity of 65537 would otherwise be
    // framed as 1.
    if (read && !readQuantityFits(function, quantity))
        return std::nullopt;
    putHeaderStart(frame, takeTransactionId());
    // Stays at zero lengths for a function code outside the read range.
    FrameLengths lengths;
    if (read)
        lengths = buildRead(frame, static_cast<std::uint8_t>(unit), function, static_cast<std::uint16_t>(start),
                            static_cast<std::uint16_t>(quantity));
    return recordLengths(nport, lengths);
}

// Has no quantity to check, so it never returns empty.
std::optional<FrameLengths> buildSingleWriteRequest(int nport, int unit, std::uint8_t function, std::uint8_t* frame,
                                                    int value, int address)
{
    putHeaderStart(frame, takeTransactionId());
    FrameLengths lengths;
    if (function == 5 || function == 6) {
        // Any nonzero value switches a coil on as 0xFF00. A register keeps the low 16 bits, so -1
        // goes out as 0xFFFF.
        auto word = function == 5 ? (value != 0 ? kCoilOn : std::uint16_t{0}) : static_cast<std::uint16_t>(value);
        lengths = buildSingleWrite(frame, static_cast<std::uint8_t>(unit), function,
                                   static_cast<std::uint16_t>(address), word);
    }
    return recordLengths(nport, lengths);
}

std::optional<FrameLengths> buildMultipleWriteRequest(int nport, int unit, std::uint8_t function, std::uint8_t* frame,
                                                      const unsigned short* data, int start, int quantity)
{
    const bool multipleWrite = function == 15 || function == 16;
    // Null data is accepted with a quantity of 0, since the frame builder then reads none of it.
    if (multipleWrite && (!writeQuantityFits(function, quantity) || (quantity > 0 && data == nullptr)))
        return std::nullopt;
    putHeaderStart(frame, takeTransactionId());
    FrameLengths lengths;
    if (multipleWrite)
        lengths = buildMultipleWrite(frame, static_cast<std::uint8_t>(unit), function,
                                     static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(quantity), data);
    return recordLengths(nport, lengths);
}

} // namespace vantor::core

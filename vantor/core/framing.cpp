// The exported request builders: each takes the next transaction id, writes
// the frame into the caller's buffer and records in the row how many bytes
// the exchange sends and expects.

#include "vantor/core/framing.h"

#include "vantor/core/connection_table.h"
#include "vantor/core/frames.h"

namespace vantor::core {

namespace {

// Modbus code 5 accepts just two values, 0xFF00 for on and 0 for off.
constexpr std::uint16_t kCoilOn = 0xFF00;

void recordLengths(int nport, FrameLengths lengths)
{
    sock[nport].wSendLeg = lengths.send;
    sock[nport].wReadLeg = lengths.read;
}

bool canBuild(int nport, const unsigned char* frame) { return started() && isRow(nport) && frame != nullptr; }

} // namespace

// The mask wraps the id to 0 after 0xFFFF, so an id comes round again after 65536 requests; it
// also holds once the signed counter turns negative.
std::uint16_t takeTransactionId() { return static_cast<std::uint16_t>(nTransID.fetch_add(1) & 0xFFFF); }

bool readQuantityFits(std::uint8_t function, int quantity)
{
    if (quantity < 0 || quantity > kMaxReadQuantityField)
        return false;
    // Codes 1 and 2 pack eight items to a byte, so the full 16-bit quantity still has a recordable
    // answer length. Registers take two bytes: 32763 of them make 9 + 65526 = 65535, the last
    // length that fits in 16 bits.
    return function <= 2 || quantity <= kMaxRecordableRegisterRead;
}

bool writeQuantityFits(std::uint8_t function, int quantity)
{
    // The sign is tested before the byte count is worked out. For code 16, 127 registers make 254
    // bytes and pass; 128 make 256 and are refused.
    return quantity >= 0 && writeByteCount(function, quantity) <= kMaxByteCount;
}

} // namespace vantor::core

using namespace vantor::core;

VANTOR_API int WriteFilterOfRead(int nport, int unit, unsigned char function, unsigned char* frame, int start,
                                 int quantity)
{
    bool read = function >= 1 && function <= 4;
    // Refusing comes before an id is taken, so a refused call leaves the counter, the frame and
    // the row's lengths as they were.
    if (!canBuild(nport, frame) || (read && !readQuantityFits(function, quantity)))
        return 0;
    putHeaderStart(frame, takeTransactionId());
    // For a function outside 1 to 4 these stay 0: only bytes 0-3 are written, the row records zero
    // lengths, and the call still returns 1.
    FrameLengths lengths;
    if (read)
        lengths = buildRead(frame, static_cast<std::uint8_t>(unit), function, static_cast<std::uint16_t>(start),
                            static_cast<std::uint16_t>(quantity));
    recordLengths(nport, lengths);
    return 1;
}

// The value comes before the address here, the reverse of buildSingleWrite.
VANTOR_API int WriteFilterOfWrite(int nport, int unit, unsigned char function, unsigned char* frame, int value,
                                  int address)
{
    if (!canBuild(nport, frame))
        return 0;
    putHeaderStart(frame, takeTransactionId());
    FrameLengths lengths;
    if (function == 5 || function == 6) {
        // For code 5 any non-zero value means on, so 1 and -1 both send 0xFF00; code 6 sends the
        // low 16 bits, so -1 goes out as 0xFFFF.
        auto word = function == 5 ? (value != 0 ? kCoilOn : std::uint16_t{0}) : static_cast<std::uint16_t>(value);
        lengths = buildSingleWrite(frame, static_cast<std::uint8_t>(unit), function,
                                   static_cast<std::uint16_t>(address), word);
    }
    recordLengths(nport, lengths);
    return 1;
}

// The size of frame cannot be checked here: the caller must leave room for 13 bytes and up to 255
// bytes of data.
VANTOR_API int WriteFilterOfMutlWrite(int nport, int unit, unsigned char function, unsigned char* frame,
                                      unsigned short* data, int start, int quantity)
{
    bool multipleWrite = function == 15 || function == 16;
    if (!canBuild(nport, frame))
        return 0;
    // Null data is accepted when there is nothing to copy.
    if (multipleWrite && (!writeQuantityFits(function, quantity) || (quantity > 0 && data == nullptr)))
        return 0;
    putHeaderStart(frame, takeTransactionId());
    FrameLengths lengths;
    if (multipleWrite)
        lengths = buildMultipleWrite(frame, static_cast<std::uint8_t>(unit), function,
                                     static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(quantity), data);
    recordLengths(nport, lengths);
    return 1;
}

// Compares the first two bytes, where a frame carries its transaction id. Both buffers need at
// least two bytes; a null one counts as a mismatch.
VANTOR_API int CheckData(unsigned char* first, unsigned char* second)
{
    if (first == nullptr || second == nullptr)
        return 0;
    return first[0] == second[0] && first[1] == second[1] ? 1 : 0;
}

// Modbus TCP frames as the simulator reads and answers them: bytes in, bytes
// out, no sockets. A frame is the 7-byte MBAP header (transaction id, protocol
// id, length, unit id) followed by the function code and its data; every
// multi-byte field is big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plcsim {

struct Banks;

// The list of addresses a connection asked for with code 0x60; codes 0x61 and
// 0x62 answer with the values of this list.
struct ReadList {
    bool defined = false;
    std::vector<std::uint16_t> bits;      // coil addresses
    std::vector<std::uint16_t> registers; // holding register addresses
};

namespace frames {

constexpr std::size_t kHeaderSize = 7;   // MBAP header
constexpr std::size_t kMinFrameSize = 8; // header and function code

// Largest MBAP length field accepted for the standard codes; a larger one
// means the peer is not speaking Modbus and its connection is dropped.
constexpr std::size_t kMaxStandardLengthField = 260;

// The private codes carry address lists far longer than a standard frame
// (the background worker's definition lists 878 registers). A private frame
// may have any length its field can say; one listing more addresses than
// this is still read whole, and answered with the malformed error.
constexpr std::size_t kMaxPrivateAddresses = 2000;

// The longest frame there is: a private one with length field 65535. A
// connection never buffers more than this.
constexpr std::size_t kMaxFrameSize = 6 + 65535;

constexpr std::uint8_t kUnitPrivate = 1; // unit id that the private codes answer for
constexpr std::uint8_t kDefineList = 0x60;
constexpr std::uint8_t kReadList = 0x61;
constexpr std::uint8_t kWriteList = 0x62;
constexpr std::uint16_t kMotionTag = 0xFFFF; // 0x62 tag of a motion command

// Modbus exception codes.
constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalDataAddress = 2;
constexpr std::uint8_t kIllegalDataValue = 3;

// Error code of a private answer: a malformed request, and a 0x61 without a
// stored read list.
constexpr std::uint8_t kPrivateMalformed = kIllegalDataValue;
constexpr std::uint8_t kPrivateNoList = kIllegalDataAddress;

constexpr std::ptrdiff_t kNotAFrame = -1;

// Size of the whole frame that starts at `data`: 0 while more bytes are needed
// to tell, kNotAFrame when the bytes cannot start a frame (protocol id other
// than 0, length field below 2, or above 260 for a standard code).
std::ptrdiff_t frameSize(const std::uint8_t* data, std::size_t size);

inline bool isPrivate(std::uint8_t unit, std::uint8_t function)
{
    return unit == kUnitPrivate && function >= kDefineList && function <= kWriteList;
}

// Carries out one complete frame (as delimited by frameSize) on the memory and
// the connection's read list and puts the answer into `out`.
void answer(const std::uint8_t* frame, std::size_t size, Banks& banks, ReadList& list, std::vector<std::uint8_t>& out);

// The 9-byte answer: the request's header, function | 0x80, `code`.
void errorAnswer(const std::uint8_t* frame, std::uint8_t code, std::vector<std::uint8_t>& out);

inline std::uint16_t readU16(const std::uint8_t* at) { return static_cast<std::uint16_t>((at[0] << 8) | at[1]); }

// Writes the MBAP length field of a finished answer.
void sealLength(std::vector<std::uint8_t>& out);

} // namespace frames
} // namespace plcsim

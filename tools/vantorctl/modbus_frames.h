// Reading Modbus TCP frames: the values of a read answer, exception answers,
// and a summary of any request or answer the libraries send or receive (the
// standard codes and the private codes 0x60, 0x61 and 0x62), for the read
// commands and for the frame dumps of Api.log. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorctl {

using Bytes = std::vector<std::uint8_t>;

const char* functionName(int function); // "read holding registers"; "" when unknown
const char* exceptionName(int code);    // "illegal data address"; "" when unknown

// The values of a read answer (codes 1 to 4), data from byte 9; as many as
// the answer holds, at most `count`.
std::vector<bool> answerBits(const std::uint8_t* answer, int length, int count);
std::vector<std::uint16_t> answerRegisters(const std::uint8_t* answer, int length, int count);

// The exception code of an exception answer (function | 0x80), if it is one.
std::optional<int> exceptionCode(const std::uint8_t* answer, int length);

// "exception 2 (illegal data address)"
std::string exceptionText(int code);

enum class Direction { Request, Answer };

// What a frame says, field by field; absent fields are those the frame does
// not carry.
struct FrameSummary {
    bool complete = false; // the header and the fields of its function are all there
    int transaction = -1;
    int unit = -1;
    int function = -1;
    std::optional<int> exception;
    std::optional<int> address;
    std::optional<int> count;
    std::optional<int> tag;   // private codes
    std::vector<long> values; // bits as 0 and 1, registers as 0 to 65535
    std::string text;         // the whole summary in one line
};

// `request`, when given for an answer, supplies the address and the count
// that a read answer does not repeat.
FrameSummary summarizeFrame(const Bytes& frame, Direction direction, const Bytes* request = nullptr);

// The bytes of a dump written as "%x-" per byte ("0-1-a-ff-"); nothing when
// the text is not such a dump.
std::optional<Bytes> parseDashedHex(const std::string& text);

} // namespace vantorctl

/*
 * Turns the raw bytes of Modbus TCP frames into values and one-line summaries. summarizeFrame
 * reads the header and the function code, starts the text, then hands the same FrameSummary to the
 * request or the answer reader, which fills fields and appends to that text. answerBits,
 * answerRegisters and exceptionCode work apart from this on a plain pointer and length, without
 * building a summary. parseDashedHex goes from dump text back to the byte vector that
 * summarizeFrame takes. Two-byte fields are read high byte first throughout.
 */
#include "modbus_frames.h"

#include <cstdio>

namespace vantorctl {

namespace {

constexpr int kHeaderBytes = 7;    // transaction, protocol, length, unit
constexpr int kReadDataOffset = 9; // function at 7, byte count at 8
// summarizeAnswer tests the private codes as a range from define to write, so the three must stay
// adjacent.
constexpr int kPrivateDefine = 0x60;
constexpr int kPrivateRead = 0x61;
constexpr int kPrivateWrite = 0x62;

// High byte first: 0x01 0x2C gives 300. There is no bounds check, so the caller must know that at
// + 1 lies inside the frame.
int word(const Bytes& frame, std::size_t at) { return frame[at] << 8 | frame[at + 1]; }

std::string joined(const std::vector<long>& values)
{
    std::string text;
    for (long value : values)
        text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
}

// Bits come lowest first within each byte: 0x05 with a count of 3 gives 1, 0, 1. Reading stops at
// the count, the announced byte count or the end of the frame, whichever comes first, so callers
// compare the number of values to notice a short frame.
void appendBits(const Bytes& frame, std::size_t from, std::size_t bytes, int count, std::vector<long>& values)
{
    for (int i = 0;
         i < count && from + static_cast<std::size_t>(i) / 8 < frame.size() && static_cast<std::size_t>(i) / 8 < bytes;
         ++i)
        values.push_back(frame[from + static_cast<std::size_t>(i) / 8] >> (i % 8) & 1);
}

// A register needs both its bytes inside the frame; a lone last byte is dropped.
void appendWords(const Bytes& frame, std::size_t from, int count, std::vector<long>& values)
{
    for (int i = 0; i < count && from + 2 * static_cast<std::size_t>(i) + 1 < frame.size(); ++i)
        values.push_back(word(frame, from + 2 * static_cast<std::size_t>(i)));
}

std::string functionLabel(int function)
{
    const char* name = functionName(function);
    return "fc " + std::to_string(function) + (*name ? std::string(" ") + name : std::string());
}

void summarizeRequest(const Bytes& frame, FrameSummary& summary)
{
    const int function = summary.function;
    const std::size_t size = frame.size();
    std::string& text = summary.text;
    // 12 bytes are the header (7), the function (1), the address (2) and one more word, either a
    // count or a value.
    if (function >= 1 && function <= 6 && size >= 12) {
        summary.address = word(frame, 8);
        summary.complete = true;
        if (function <= 4) {
            summary.count = word(frame, 10);
            text += ", address " + std::to_string(*summary.address) + ", count " + std::to_string(*summary.count);
        } else {
            const int value = word(frame, 10);
            // For a coil any nonzero word becomes 1, so 0xFF00 is listed as 1 and shown as "on".
            summary.values.push_back(function == 5 ? (value != 0) : value);
            text += ", address " + std::to_string(*summary.address) + ", value " +
                    (function == 5 ? std::string(value != 0 ? "on" : "off") : std::to_string(value));
        }
    } else if ((function == 15 || function == 16) && size >= 13) {
        summary.address = word(frame, 8);
        summary.count = word(frame, 10);
        // The byte count stands at 12 and the data starts at 13. It limits the coil values only;
        // registers are limited by their count and the frame size.
        const std::size_t bytes = frame[12];
        if (function == 15)
            appendBits(frame, 13, bytes, *summary.count, summary.values);
        else
            appendWords(frame, 13, *summary.count, summary.values);
        // A count of 10 with a single data byte yields 8 values, so the frame is not complete.
        summary.complete = summary.values.size() == static_cast<std::size_t>(*summary.count);
        text += ", address " + std::to_string(*summary.address) + ", count " + std::to_string(*summary.count) +
                ", values " + joined(summary.values);
    } else if ((function == kPrivateDefine || function == kPrivateWrite) && size >= 14) {
        summary.tag = word(frame, 8);
        const int bits = word(frame, 10);
        const int registers = word(frame, 12);
        std::vector<long> addresses;
        // One address word per bit and per register follows the two counts: 2 bits and 1 register
        // need 14 + 6 = 20 bytes. Bytes behind the addresses are not read.
        appendWords(frame, 14, bits + registers, addresses);
        summary.complete = addresses.size() == static_cast<std::size_t>(bits + registers);
        char tag[16];
        std::snprintf(tag, sizeof tag, "0x%04X", *summary.tag);
        text += std::string(", tag ") + tag + ", " + std::to_string(bits) + " bit and " + std::to_string(registers) +
                " register addresses " + joined(addresses);
    } else if (function == kPrivateRead && size >= 10) {
        summary.tag = word(frame, 8);
        summary.complete = true;
        char tag[16];
        std::snprintf(tag, sizeof tag, "0x%04X", *summary.tag);
        text += std::string(", tag ") + tag;
    } else {
        // The word "bytes" matters here: summarizeFrame searches for it and then leaves out its
        // own remark about the size.
        text += ", " + std::to_string(size) + " bytes";
    }
}

void summarizeAnswer(const Bytes& frame, const Bytes* request, FrameSummary& summary)
{
    const int function = summary.function;
    const std::size_t size = frame.size();
    std::string& text = summary.text;
    if (function & 0x80) {
        // Without the code byte the summary stays incomplete and the text unchanged, so
        // summarizeFrame adds the remark.
        if (size >= 9) {
            summary.exception = frame[8];
            summary.complete = true;
            text += ": " + exceptionText(*summary.exception);
        }
        return;
    }
    if (function >= 1 && function <= 4 && size >= 9) {
        const std::size_t bytes = frame[8];
        std::optional<int> asked;
        // The request is used only if it is long enough and has the same function code.
        // Transaction numbers are not compared, so the caller must pass the request that belongs
        // to this answer.
        if (request != nullptr && request->size() >= 12 && (*request)[7] == function) {
            summary.address = word(*request, 8);
            asked = word(*request, 10);
        }
        // Without a request the count comes from the byte count, so padding bits appear as values:
        // 10 coils in 2 bytes are listed as 16, but as 10 when the request is given.
        const int count = asked ? *asked : static_cast<int>(function <= 2 ? bytes * 8 : bytes / 2);
        if (function <= 2)
            appendBits(frame, kReadDataOffset, bytes, count, summary.values);
        else
            appendWords(frame, kReadDataOffset, count, summary.values);
        summary.count = static_cast<int>(summary.values.size());
        // Both must hold: the announced bytes have arrived, and they cover the count. Three
        // registers need 9 + 6 = 15 bytes.
        summary.complete = size >= kReadDataOffset + bytes && summary.values.size() == static_cast<std::size_t>(count);
        if (summary.address)
            text += ", address " + std::to_string(*summary.address);
        text += ", " + std::to_string(summary.values.size()) + " values " + joined(summary.values);
    } else if (function >= 5 && function <= 16 && size >= 12) {
        summary.address = word(frame, 8);
        summary.complete = true;
        if (function == 15 || function == 16) {
            summary.count = word(frame, 10);
            text += ", address " + std::to_string(*summary.address) + ", count " + std::to_string(*summary.count);
        } else {
            summary.values.push_back(word(frame, 10));
            text += ", address " + std::to_string(*summary.address) + ", value " + std::to_string(word(frame, 10));
        }
    } else if (function >= kPrivateDefine && function <= kPrivateWrite && size >= 10) {
        // Only the tag is decoded; the text gives the length in place of the data.
        summary.tag = word(frame, 8);
        summary.complete = true;
        text += ", " + std::to_string(size) + " bytes";
    } else {
        text += ", " + std::to_string(size) + " bytes";
    }
}

} // namespace

// Unknown codes give an empty string, not null, so callers can test the first character. The
// exception bit must be stripped beforehand.
const char* functionName(int function)
{
    switch (function) {
    case 1: return "read coils";
    case 2: return "read discrete inputs";
    case 3: return "read holding registers";
    case 4: return "read input registers";
    case 5: return "write single coil";
    case 6: return "write single register";
    case 15: return "write multiple coils";
    case 16: return "write multiple registers";
    case kPrivateDefine: return "define batch read list";
    case kPrivateRead: return "read batch list";
    case kPrivateWrite: return "write bits and words";
    default: return "";
    }
}

const char* exceptionName(int code)
{
    switch (code) {
    case 1: return "illegal function";
    case 2: return "illegal data address";
    case 3: return "illegal data value";
    case 4: return "server device failure";
    case 5: return "acknowledge";
    case 6: return "server device busy";
    case 8: return "memory parity error";
    case 10: return "gateway path unavailable";
    case 11: return "gateway target device failed to respond";
    default: return "";
    }
}

std::string exceptionText(int code)
{
    const char* name = exceptionName(code);
    return "exception " + std::to_string(code) + (*name ? std::string(" (") + name + ")" : std::string());
}

// Checks neither the function code nor the byte count, so an exception answer has to be ruled out
// first. A zero or negative length gives an empty list.
std::vector<bool> answerBits(const std::uint8_t* answer, int length, int count)
{
    std::vector<bool> bits;
    for (int i = 0; i < count && kReadDataOffset + i / 8 < length; ++i)
        bits.push_back(answer[kReadDataOffset + i / 8] >> (i % 8) & 1);
    return bits;
}

// With a length of 13 and a count of 3 only two registers fit (bytes 9 to 12), and two are
// returned.
std::vector<std::uint16_t> answerRegisters(const std::uint8_t* answer, int length, int count)
{
    std::vector<std::uint16_t> registers;
    for (int i = 0; i < count && kReadDataOffset + 2 * i + 1 < length; ++i)
        registers.push_back(
            static_cast<std::uint16_t>(answer[kReadDataOffset + 2 * i] << 8 | answer[kReadDataOffset + 2 * i + 1]));
    return registers;
}

std::optional<int> exceptionCode(const std::uint8_t* answer, int length)
{
    // The length is tested first so that bytes 7 and 8 can be read. An exception answer cut before
    // its code therefore also gives nothing.
    if (length < 9 || (answer[7] & 0x80) == 0)
        return std::nullopt;
    return answer[8];
}

FrameSummary summarizeFrame(const Bytes& frame, Direction direction, const Bytes* request)
{
    FrameSummary summary;
    // Eight bytes are the least that hold the function code; below that the numeric fields keep
    // their -1.
    if (frame.size() < kHeaderBytes + 1) {
        summary.text = frame.empty() ? "nothing" : "incomplete frame of " + std::to_string(frame.size()) + " bytes";
        return summary;
    }
    summary.transaction = word(frame, 0);
    summary.unit = frame[6];
    summary.function = frame[7];
    // 0x83 is labelled as an answer to function 3, while summary.function keeps 0x83 for
    // summarizeAnswer to recognise.
    const int plain = summary.function & 0x7F;
    summary.text =
        (summary.function & 0x80 ? "exception answer to " + functionLabel(plain) : functionLabel(summary.function)) +
        " (tid " + std::to_string(summary.transaction) + ", unit " + std::to_string(summary.unit) + ")";
    if (direction == Direction::Request)
        summarizeRequest(frame, summary);
    else
        summarizeAnswer(frame, request, summary);
    // Texts that already give a size contain "bytes" and are left alone, so the size is not stated
    // twice.
    if (!summary.complete && summary.text.find("bytes") == std::string::npos)
        summary.text += " (incomplete: " + std::to_string(frame.size()) + " bytes)";
    return summary;
}

std::optional<Bytes> parseDashedHex(const std::string& text)
{
    // Empty text gives an empty list rather than nothing.
    Bytes bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t dash = text.find('-', at);
        // Each byte needs one or two digits and its closing dash, so "ff" alone is refused. Two
        // digits also keep the value within 255 for the cast below.
        if (dash == std::string::npos || dash == at || dash - at > 2)
            return std::nullopt;
        int value = 0;
        for (std::size_t i = at; i < dash; ++i) {
            const char c = text[i];
            // Lowercase only, as "%x" prints it; "FF-" is refused.
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        at = dash + 1;
    }
    return bytes;
}

} // namespace vantorctl

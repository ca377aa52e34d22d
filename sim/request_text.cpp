/*
 * Turns a request frame into one line of text for the trace. describeRequest writes the part
 * common to all requests, then hands the bytes after the header to describePrivate or
 * describeStandard. Each checks the size before reading a field, so a cut-off request gives a
 * shorter line.
 */
#include "sim/request_text.h"

#include "sim/frames.h"

#include <cstdio>

namespace plcsim {
namespace {

// Private requests may list hundreds of addresses; the trace shows the first few.
constexpr std::size_t kAddressesShown = 8;

std::string hex16(std::uint16_t value)
{
    // "0x", four digits and the closing null take 7 bytes.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// The address list of a 0x60 or 0x62 request, as far as the frame holds it.
std::string addressList(const std::uint8_t* pdu, std::size_t pduSize, std::size_t count)
{
    std::string text;
    std::size_t shown = 0;
    // Addresses start after the function (1 byte), the tag (2) and the two counts (4). The size
    // check bounds the loop whatever the counts claim: 11 bytes hold two addresses, at 7 and 9.
    for (std::size_t offset = 7; shown < count && offset + 2 <= pduSize; offset += 2, ++shown) {
        // Tested only when another address exists, so exactly eight are shown without dots.
        if (shown == kAddressesShown) {
            return text + " ...";
        }
        text += ' ' + std::to_string(frames::readU16(pdu + offset));
    }
    return text;
}

std::string describePrivate(const std::uint8_t* pdu, std::size_t pduSize)
{
    std::string text;
    if (pduSize >= 3) {
        text += " tag " + hex16(frames::readU16(pdu + 1));
    }
    if (pdu[0] != frames::kReadList && pduSize >= 7) {
        const std::size_t bits = frames::readU16(pdu + 3);
        const std::size_t words = frames::readU16(pdu + 5);
        text += " bits " + std::to_string(bits) + " words " + std::to_string(words) + " addr";
        text += addressList(pdu, pduSize, bits + words);
    }
    return text;
}

std::string describeStandard(const std::uint8_t* pdu, std::size_t pduSize)
{
    // Function, address and second field take 1 + 2 + 2 bytes.
    if (pduSize < 5) {
        return "";
    }
    const std::uint8_t function = pdu[0];
    std::string text = " addr " + std::to_string(frames::readU16(pdu + 1));
    const std::string second = std::to_string(frames::readU16(pdu + 3));
    // Codes 5 and 6 write a single item, so the second field is its value, not a quantity.
    if (function == 5 || function == 6) {
        return text + " value " + second;
    }
    return text + " qty " + second;
}

} // namespace

std::string describeRequest(int connection, const std::uint8_t* frame, std::size_t size)
{
    // The lines below read the unit and the function unchecked, so shorter frames end here.
    if (size < frames::kMinFrameSize) {
        return "conn " + std::to_string(connection) + " short frame";
    }
    const std::uint8_t* pdu = frame + frames::kHeaderSize;
    const std::size_t pduSize = size - frames::kHeaderSize;
    std::string text = "conn " + std::to_string(connection) + " tid " + std::to_string(frames::readU16(frame)) +
                       " unit " + std::to_string(frame[6]);
    if (frames::isPrivate(frame[6], pdu[0])) {
        char function[8];
        std::snprintf(function, sizeof function, "0x%02X", pdu[0]);
        return text + " fc " + function + describePrivate(pdu, pduSize);
    }
    return text + " fc " + std::to_string(pdu[0]) + describeStandard(pdu, pduSize);
}

} // namespace plcsim

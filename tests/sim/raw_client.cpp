/*
 * Builds Modbus TCP frames as byte vectors and drives one socket with them. The builders nest:
 * concat joins u16 values and raw bytes, frame puts the header in front, and defineList fills a
 * frame's data. RawClient needs a successful connect first; without a valid socket, send returns
 * false and receive returns no bytes.
 */
#include "raw_client.h"
#include "deadline.h"

#include "tests/support/peer_io.h"
#include "vantor/platform/programs/error_codes.h"
#include "vantor/platform/programs/tcp_client.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace simtest {

namespace programs = vantor::platform::programs;

Bytes u16(std::uint16_t value)
{
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes frame(std::uint16_t tid, std::uint8_t unit, std::uint8_t function, const Bytes& data)
{
    // The length field counts unit and function besides the data, hence + 2: four data bytes give
    // a length of 6 and a frame of 12 bytes.
    return concat({u16(tid), u16(0), u16(static_cast<std::uint16_t>(data.size() + 2)), {unit, function}, data});
}

Bytes defineList(std::uint16_t tid, std::uint16_t tag, const std::vector<std::uint16_t>& bits,
                 const std::vector<std::uint16_t>& registers)
{
    Bytes data = concat(
        {u16(tag), u16(static_cast<std::uint16_t>(bits.size())), u16(static_cast<std::uint16_t>(registers.size()))});
    // Bits go before registers, in the order of their counts above. Two registers and no bits make
    // 6 + 4 data bytes, so an 18-byte frame.
    for (auto list : {&bits, &registers}) {
        for (std::uint16_t address : *list) {
            const Bytes two = u16(address);
            data.insert(data.end(), two.begin(), two.end());
        }
    }
    return frame(tid, 1, 0x60, data);
}

std::string hex(const Bytes& bytes)
{
    std::string text;
    // Two digits, the space and the terminator fill it exactly.
    char two[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(two, sizeof two, "%02X ", byte);
        text += two;
    }
    return text;
}

RawClient::~RawClient() { close(); }

bool RawClient::connect(std::uint16_t port)
{
    close();
    socket_ = programs::connectLoopback(port, kWaitMs, connectError_);
    if (!socket_.valid()) {
        return false;
    }
    programs::setNoDelay(socket_.get());
    return true;
}

bool RawClient::send(const Bytes& bytes)
{
    return socket_.valid() && testsupport::sendAllWithin(socket_.get(), bytes.data(), bytes.size(), kWaitMs);
}

Bytes RawClient::receive(std::size_t count, int timeoutMs)
{
    Bytes bytes;
    // One deadline for the whole call: each pass gets only the time left, so bytes trickling in
    // cannot stretch the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t chunk[4096];
    while (socket_.valid() && bytes.size() < count) {
        // Asking for no more than is missing leaves a following answer in the socket for the next
        // receive.
        const std::size_t wanted = std::min(sizeof chunk, count - bytes.size());
        const long n = testsupport::receiveWithin(socket_.get(), chunk, wanted, millisecondsLeft(deadline));
        // What has arrived so far is still returned, so callers must check the size.
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

// No answer reaches SIZE_MAX bytes, so the window or the end of the stream ends the read.
Bytes RawClient::receiveFor(int windowMs) { return receive(SIZE_MAX, windowMs); }

Bytes RawClient::exchange(const Bytes& request, std::size_t answerSize)
{
    if (!send(request)) {
        return {};
    }
    return receive(answerSize);
}

PeerEnd RawClient::waitForEnd(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t chunk[4096];
    while (socket_.valid()) {
        // The wait inside the receive: the end it reads tells a reset from a close.
        const long n = programs::receiveWaiting(socket_.get(), chunk, sizeof chunk, millisecondsLeft(deadline));
        if (n == programs::kWouldBlock) {
            return PeerEnd::StillOpen;
        }
        if (n == programs::kSocketFailed) {
            // An orderly close reads as the end of the stream, a reset as an error.
            return programs::lastSocketError() == programs::errorCodes().connectionReset ? PeerEnd::Reset
                                                                                         : PeerEnd::Closed;
        }
    }
    // Reached only without a valid socket: a client that never connected reports Closed too.
    return PeerEnd::Closed;
}

void RawClient::close() { socket_.reset(); }

} // namespace simtest

// A bare Modbus TCP client for the simulator's tests: it sends exactly the
// bytes it is given and reports exactly what comes back, with every wait bounded.
#pragma once

#include "vantor/platform/programs/tcp_socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWaitMs = 3000; // ample for loopback, also under sanitizers
constexpr std::chrono::milliseconds kWait{kWaitMs};

// Big-endian 16-bit value as two bytes.
Bytes u16(std::uint16_t value);
Bytes concat(std::initializer_list<Bytes> parts);

// A whole frame: transaction id, protocol 0, the length field, unit, function, data.
Bytes frame(std::uint16_t tid, std::uint8_t unit, std::uint8_t function, const Bytes& data);

// A private list request (0x60, or 0x62 with `values` after the addresses).
Bytes defineList(std::uint16_t tid, std::uint16_t tag, const std::vector<std::uint16_t>& bits,
                 const std::vector<std::uint16_t>& registers);

std::string hex(const Bytes& bytes);

enum class PeerEnd { Closed, Reset, StillOpen };

class RawClient {
public:
    RawClient() = default;
    explicit RawClient(std::uint16_t port) { connect(port); }
    ~RawClient();
    RawClient(RawClient&& other) noexcept = default;
    RawClient& operator=(RawClient&& other) noexcept = default;
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connects to 127.0.0.1:port; false with connectError(), the system's
    // code, on failure.
    bool connect(std::uint16_t port);
    bool connected() const { return socket_.valid(); }
    int connectError() const { return connectError_; }

    bool send(const Bytes& bytes);
    // Up to `count` bytes, fewer when the peer closes or timeoutMs passes.
    Bytes receive(std::size_t count, int timeoutMs = kWaitMs);
    // Everything that arrives within windowMs.
    Bytes receiveFor(int windowMs);
    Bytes exchange(const Bytes& request, std::size_t answerSize);
    // What the peer does within timeoutMs (bytes that arrive are discarded).
    PeerEnd waitForEnd(int timeoutMs = kWaitMs);
    void close();

private:
    vantor::platform::programs::Socket socket_;
    int connectError_ = 0;
};

} // namespace simtest

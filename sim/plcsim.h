// plcsim: an in-process PLC and motion-controller simulator speaking Modbus TCP,
// with scripted faults. Used by the tests, the benchmarks, the demo and the
// plcsim executable. It parses requests and builds answers with its own code,
// independent of the client libraries, so the two check each other.
//
// What it answers, on any unit id: the standard codes 1, 2, 3, 4, 5, 6, 15
// and 16 as the Modbus application protocol defines them, with its exception
// answers (1 illegal function, 2 illegal data address, 3 illegal data value);
// on unit id 1 also the private codes:
//   0x60 stores the connection's read list (B coil addresses, R holding
//        register addresses) and answers its values: function, tag echoed at
//        bytes 8-9, B and R at 10-13, then B / 8 + 1 bytes of coil bits when
//        B is not 0 (least significant bit first), then the R registers.
//   0x61 answers the same for the stored list; without one it answers the
//        error 0xE1 with code 2.
//   0x62 writes its bits to coils and its words to holding registers, in the
//        order given, then answers: with tag 0xFFFF (motion command) 11 bytes,
//        function, tag, status 0; with any other tag 15 + 2N bytes, function,
//        tag, B and R of the stored list, a 0 byte, then the N registers of
//        the stored list read after the writes (N = 0 without a list).
// A malformed private request (counts that do not match the length, more
// than 2000 addresses) gets the 9-byte error: function | 0x80, code 3 at byte 8.
// A private request may be as long as its length field can say (65535): it
// is read whole and then answered, so a connection holds at most one such
// frame (about 64 KB) at a time.
// A peer whose frame cannot be Modbus (protocol id other than 0, length field
// below 2, or above 260 for a standard code) loses its connection; nobody
// else notices.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plcsim {

// What the simulator does to the answer of one request.
enum class FaultKind {
    None,
    Silent,        // read the request, never answer it (the connection stays open)
    Delay,         // answer after pauseMs
    Lag,           // the answer leaves pauseMs after its request arrived, or pauseMs after the answer before it
                   // left if that is later, while the connection goes on reading and answering: a controller
                   // whose stack holds answers back (Nagle's algorithm against a peer that delays its
                   // acknowledgements), so that a late answer is still on its way when the next request goes out
    Split,         // send the answer in pieces: cut at the offsets in splitAt, pauseMs between pieces
    WrongTid,      // answer with the transaction id + 1
    ExtraBytes,    // append extraBytes bytes (0xEE) to the answer; its length field is left as it was
    Truncate,      // send only the first truncateTo bytes of the answer; the connection stays open
    Exception,     // answer a Modbus exception: function | 0x80, exceptionCode (9 bytes)
    PrivateError,  // answer of a private code (0x60/0x61/0x62) with function | 0x80 and exceptionCode at byte 8, the
                   // rest zero: as long as the normal answer, or errorLength bytes (at least 9) when that is not 0
    HoldUntilNext, // keep the answer of this request and send it right before the answer of the next request
                   // on the same connection, when that one arrives; the connection stays open (a connection
                   // that closes first drops the answer it held)
    Close,         // close the connection after reading the request (no answer)
    Reset,         // reset the connection (RST) after reading the request
};

// Every request read is carried out on the memory whatever its fault: a fault
// changes only what goes back on the wire (or that nothing does).
struct Fault {
    FaultKind kind = FaultKind::None;
    int pauseMs = 0;                  // Delay, Lag, Split
    std::vector<std::size_t> splitAt; // Split: byte offsets where the answer is cut, ascending
    int extraBytes = 0;               // ExtraBytes
    std::size_t truncateTo = 0;       // Truncate
    std::uint8_t exceptionCode = 2;   // Exception, PrivateError
    std::size_t errorLength = 0;      // PrivateError: the whole answer's length; 0: the normal answer's
};

// One request as it arrived, for tests that assert on the bytes on the wire.
struct Request {
    int connection = 0;              // 0-based number of the accepted connection
    std::vector<std::uint8_t> bytes; // the whole frame, MBAP header included
    std::chrono::steady_clock::time_point at;
};

struct Options {
    std::string bind = "127.0.0.1"; // only a loopback address unless the caller asks for another
    std::uint16_t port = 0;         // 0: any free port; port() tells which
    bool animate = false;           // axis positions advance on their own
    // Axis positions advance one step before every request is answered, as
    // one animation tick moves them: every answer carries new positions.
    bool advanceEveryRequest = false;
    // One line per request on standard output, written by a thread of its
    // own: an output that does not keep up loses lines (a line tells how
    // many) rather than holding up a connection.
    bool verbose = false;
    bool recordRequests = true; // keep the bytes for requests(); off, only requestCount() counts
};

class Server {
public:
    explicit Server(Options options = {});
    ~Server(); // stops and joins everything
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool start(); // false when the address cannot be bound; lastError() tells why
    void stop();  // closes every connection; idempotent
    std::uint16_t port() const;
    std::string lastError() const; // the last failure to bind or listen, "" if none

    // Memory: 65,536 of each. Thread-safe.
    bool coil(std::uint16_t address) const;
    void setCoil(std::uint16_t address, bool value);
    bool discreteInput(std::uint16_t address) const;
    void setDiscreteInput(std::uint16_t address, bool value);
    std::uint16_t holding(std::uint16_t address) const;
    void setHolding(std::uint16_t address, std::uint16_t value);
    std::uint16_t input(std::uint16_t address) const;
    void setInput(std::uint16_t address, std::uint16_t value);

    // Faults.
    //
    // refuseConnections(true) closes the listening socket and keeps the port
    // bound without listening, so a client's connect fails with ECONNREFUSED;
    // connections already open stay open, and connections that had not been
    // accepted yet are reset. refuseConnections(false) listens again on the
    // same port. Both return once the change is in force (at most 2 s). Called
    // before start(), start() binds the port without listening.
    void refuseConnections(bool refuse);
    // The next `count` requests, whichever connections they arrive on. Faults
    // planned by several calls apply one after the other, and win over the
    // fault of a connection.
    void faultNext(int count, const Fault& fault);
    // Every later request of accepted connection number `connection` (0-based,
    // in accept order); FaultKind::None lifts it.
    void faultConnection(int connection, const Fault& fault);
    void clearFaults(); // every fault above except refusal

    // Observation.
    std::vector<Request> requests() const; // every request received, in order of arrival, before its fault
    std::size_t requestCount() const;
    void clearRequests();
    int acceptedConnections() const; // connections accepted so far
    int openConnections() const;     // connections open now

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace plcsim

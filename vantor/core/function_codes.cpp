// mbtcpfcn01 ... mbtcpfcn16: one call per standard function code. Each
// reconnects a closed row to its last server, frames its request and runs
// one transaction, all under the row's lock.

#include "vantor/core/connection.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/exchange.h"
#include "vantor/core/failure.h"
#include "vantor/core/request_builders.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/socket.h"

#include <array>
#include <mutex>

namespace vantor::core {

namespace {

// Requests of the function-code calls are built in a buffer of this size.
constexpr std::size_t kRequestBufferBytes = 264;
// The request buffer of a call can carry at most this many items of a multiple write.
constexpr int kMaxCoilsPerWrite = static_cast<int>(kRequestBufferBytes - 13) * 8; // 2008
constexpr int kMaxRegistersPerWrite = static_cast<int>(kRequestBufferBytes - 13) / 2; // 125

bool fitsRequestBuffer(unsigned char function, int quantity)
{
    return quantity <= (function == 15 ? kMaxCoilsPerWrite : kMaxRegistersPerWrite);
}

// Connects a closed row, builds the request with `build` and exchanges it
// with the lengths the builder gave. The row's lock is held from the connect
// to the end of the transaction, so that two threads finding the same row
// closed never both open it, and no other call on the row can replace the
// lengths in between.
template <typename Build>
int transact(int nport, unsigned char* receive, int* received, bool logFailedConnect, Build build)
{
    if (!started() || !isRow(nport) || receive == nullptr || received == nullptr) {
        recordFailure(VANTOR_E_ARGUMENT);
        return 0;
    }
    try {
        Row& row = sock[nport];
        std::lock_guard<std::mutex> rowLock(row.csPort);
        // The automatic connect refuses what mbtcpConnect refuses: the last
        // row is in the table but is no caller's connection.
        if (row.hSocket == platform::kNoSocket &&
            (!connectNumberAllowed(nport) || !connectRow(nport, row.nPort, row.dwIP))) {
            if (logFailedConnect)
                log::write(log::kAutoConnectFailed);
            return 0;
        }
        std::array<std::uint8_t, kRequestBufferBytes> request{};
        const std::optional<FrameLengths> lengths = build(request.data());
        if (!lengths) {
            recordFailure(VANTOR_E_ARGUMENT);
            return 0;
        }
        return DataExchange(nport, *lengths, request.data(), receive, received);
    } catch (...) {
        return 0;
    }
}

int readCall(unsigned char function, int nport, int unit, int start, int quantity, unsigned char* receive,
             int* received)
{
    // A read of nothing has one possible answer, the 9-byte exception, and
    // its length is exactly the one expected: it would pass as success.
    if (quantity == 0 || !readQuantityFits(function, quantity)) {
        recordFailure(VANTOR_E_ARGUMENT);
        return 0;
    }
    return transact(nport, receive, received, false, [&](std::uint8_t* request) {
        return buildReadRequest(nport, unit, function, request, start, quantity);
    });
}

int singleWriteCall(unsigned char function, int nport, int unit, int address, int value, unsigned char* receive,
                    int* received)
{
    return transact(nport, receive, received, function == 5, [&](std::uint8_t* request) {
        return buildSingleWriteRequest(nport, unit, function, request, value, address);
    });
}

int multipleWriteCall(unsigned char function, int nport, int unit, int start, int quantity, unsigned short* data,
                      unsigned char* receive, int* received)
{
    if (!writeQuantityFits(function, quantity) || !fitsRequestBuffer(function, quantity) ||
        (quantity > 0 && data == nullptr)) {
        recordFailure(VANTOR_E_ARGUMENT);
        return 0;
    }
    return transact(nport, receive, received, false, [&](std::uint8_t* request) {
        return buildMultipleWriteRequest(nport, unit, function, request, data, start, quantity);
    });
}

} // namespace

} // namespace vantor::core

using namespace vantor::core;

extern "C" {

VANTOR_API int mbtcpfcn01(int nport, int unit, int start, int quantity, unsigned char* recv, int* recvLen)
{
    return readCall(1, nport, unit, start, quantity, recv, recvLen);
}

VANTOR_API int mbtcpfcn02(int nport, int unit, int start, int quantity, unsigned char* recv, int* recvLen)
{
    return readCall(2, nport, unit, start, quantity, recv, recvLen);
}

VANTOR_API int mbtcpfcn03(int nport, int unit, int start, int quantity, unsigned char* recv, int* recvLen)
{
    return readCall(3, nport, unit, start, quantity, recv, recvLen);
}

VANTOR_API int mbtcpfcn04(int nport, int unit, int start, int quantity, unsigned char* recv, int* recvLen)
{
    return readCall(4, nport, unit, start, quantity, recv, recvLen);
}

VANTOR_API int mbtcpfcn05(int nport, int unit, int address, int /*quantity*/, int value, unsigned char* recv,
                          int* recvLen)
{
    return singleWriteCall(5, nport, unit, address, value, recv, recvLen);
}

VANTOR_API int mbtcpfcn06(int nport, int unit, int address, int /*quantity*/, int value, unsigned char* recv,
                          int* recvLen)
{
    return singleWriteCall(6, nport, unit, address, value, recv, recvLen);
}

VANTOR_API int mbtcpfcn15(int nport, int unit, int start, int quantity, unsigned short* data, unsigned char* recv,
                          int* recvLen)
{
    return multipleWriteCall(15, nport, unit, start, quantity, data, recv, recvLen);
}

VANTOR_API int mbtcpfcn16(int nport, int unit, int start, int quantity, unsigned short* data, unsigned char* recv,
                          int* recvLen)
{
    return multipleWriteCall(16, nport, unit, start, quantity, data, recv, recvLen);
}

} // extern "C"

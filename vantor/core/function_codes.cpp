// mbtcpfcn01 ... mbtcpfcn16: one call per standard function code. Each
// reconnects a closed row to its last server, frames its request and runs
// one transaction, all under the row's lock.

#include "vantor/core/connection_table.h"
#include "vantor/core/exchange.h"
#include "vantor/core/frames.h"
#include "vantor/core/framing.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/socket.h"

#include <array>

namespace vantor::core {

namespace {

// The request buffer of a call can carry at most this many items of a multiple write.
constexpr int kMaxCoilsPerWrite = static_cast<int>(kRequestBufferBytes - 13) * 8; // 2008
constexpr int kMaxRegistersPerWrite = static_cast<int>(kRequestBufferBytes - 13) / 2; // 125

bool fitsRequestBuffer(unsigned char function, int quantity)
{
    return quantity <= (function == 15 ? kMaxCoilsPerWrite : kMaxRegistersPerWrite);
}

// Connects a closed row, builds the request with `build` and exchanges it.
// The row's lock is held from the connect to the end of the transaction, so
// that two threads finding the same row closed never both open it.
template <typename Build>
int transact(int nport, unsigned char* receive, int* received, bool logFailedConnect, Build build)
{
    if (!started() || !isRow(nport) || receive == nullptr || received == nullptr)
        return 0;
    try {
        std::lock_guard<std::recursive_mutex> rowLock(csPort[nport]);
        if (sock[nport].hSocket == platform::kNoSocket &&
            !mbtcpConnect(nport, sock[nport].nPort, sock[nport].dwIP)) {
            if (logFailedConnect)
                log::write(log::kAutoConnectFailed);
            return 0;
        }
        std::array<std::uint8_t, kRequestBufferBytes> request{};
        if (!build(request.data()))
            return 0;
        return DataExchange(nport, request.data(), receive, received);
    } catch (...) {
        return 0;
    }
}

int readCall(unsigned char function, int nport, int unit, int start, int quantity, unsigned char* receive,
             int* received)
{
    if (!readQuantityFits(function, quantity))
        return 0;
    return transact(nport, receive, received, false, [&](std::uint8_t* request) {
        return WriteFilterOfRead(nport, unit, function, request, start, quantity);
    });
}

int singleWriteCall(unsigned char function, int nport, int unit, int address, int value, unsigned char* receive,
                    int* received)
{
    return transact(nport, receive, received, function == 5, [&](std::uint8_t* request) {
        return WriteFilterOfWrite(nport, unit, function, request, value, address);
    });
}

int multipleWriteCall(unsigned char function, int nport, int unit, int start, int quantity, unsigned short* data,
                      unsigned char* receive, int* received)
{
    if (!writeQuantityFits(function, quantity) || !fitsRequestBuffer(function, quantity) ||
        (quantity > 0 && data == nullptr))
        return 0;
    return transact(nport, receive, received, false, [&](std::uint8_t* request) {
        return WriteFilterOfMutlWrite(nport, unit, function, request, data, start, quantity);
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

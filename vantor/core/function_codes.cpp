// mbtcpfcn01 ... mbtcpfcn16: one call per standard function code. Each
// reconnects a closed row to its last server, frames its request and runs
// one transaction, all under the row's lock.

#include "vantor/core/argument_refusals.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"
#include "vantor/core/request_builders.h"
#include "vantor/core/row_transaction.h"

#include <algorithm>
#include <array>

namespace vantor::core {

namespace {

// Requests of the function-code calls are built in a buffer of this size.
constexpr std::size_t kRequestBufferBytes = 264;
// The request buffer of a call can carry at most this many items of a multiple write.
constexpr int kMaxCoilsPerWrite = static_cast<int>(kRequestBufferBytes - 13) * 8;     // 2008
constexpr int kMaxRegistersPerWrite = static_cast<int>(kRequestBufferBytes - 13) / 2; // 125

// The most items a multiple write of `function` may carry: what its frame's
// fields hold and the request buffer has room for.
int mostPerWrite(unsigned char function)
{
    return std::min(mostWriteQuantity(function), function == 15 ? kMaxCoilsPerWrite : kMaxRegistersPerWrite);
}

// The call's arguments, then its transaction on the row: a closed row is
// connected to its last server first. The arguments are looked at first
// without words: the sentence that names a refused one is made only for a
// call that is refused, never on the way of one that goes through.
template <typename Build>
int transact(int nport, unsigned char* receive, int* received, ClosedRow closedRow, Build build)
{
    try {
        if (!started() || !isRow(nport) || receive == nullptr || received == nullptr)
            return refuseArgument(firstRefusal(
                {rowRefusal(nport), missing("answer buffer", receive), missing("answer length", received)}));
        std::array<std::uint8_t, kRequestBufferBytes> request{};
        return transactOnRow(nport, closedRow, FrameId::Counted, request.data(), receive, received, build);
    } catch (...) {
        return 0;
    }
}

int readCall(unsigned char function, int nport, int unit, int start, int quantity, unsigned char* receive,
             int* received)
{
    try {
        // A read of nothing has one possible answer, the 9-byte exception, and
        // its length is exactly the one expected: it would pass as success.
        if (quantity < 1 || quantity > mostReadQuantity(function))
            return refuseArgument(quantityOutside(function, quantity, 1, mostReadQuantity(function)));
        return transact(nport, receive, received, ClosedRow::Connect, [&](std::uint8_t* request) {
            return buildReadRequest(nport, unit, function, request, start, quantity);
        });
    } catch (...) {
        return 0;
    }
}

int singleWriteCall(unsigned char function, int nport, int unit, int address, int value, unsigned char* receive,
                    int* received)
{
    // Of all the function-code calls, the single-coil write alone logs that
    // its automatic connect failed.
    const ClosedRow closedRow = function == 5 ? ClosedRow::ConnectAndLogFailure : ClosedRow::Connect;
    return transact(nport, receive, received, closedRow, [&](std::uint8_t* request) {
        return buildSingleWriteRequest(nport, unit, function, request, value, address);
    });
}

int multipleWriteCall(unsigned char function, int nport, int unit, int start, int quantity, unsigned short* data,
                      unsigned char* receive, int* received)
{
    try {
        if (quantity < 0 || quantity > mostPerWrite(function) || (quantity > 0 && data == nullptr))
            return refuseArgument(firstRefusal(
                {quantityOutside(function, quantity, 0, mostPerWrite(function)), missingData(quantity, data)}));
        return transact(nport, receive, received, ClosedRow::Connect, [&](std::uint8_t* request) {
            return buildMultipleWriteRequest(nport, unit, function, request, data, start, quantity);
        });
    } catch (...) {
        return 0;
    }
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

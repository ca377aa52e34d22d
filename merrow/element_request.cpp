#include "merrow/element_request.h"

#include "merrow/read_answer.h"
#include "merrow/refusal.h"
#include "merrow/value_packing.h"
#include "vantor/vantor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace merrow {

namespace {

constexpr int kWriteRecvSize = 1024;
constexpr int kReadRecvSize = 16384;

// Not filled: only the bytes Vantor received are read (UnpackReadData and
// ReadAnswerComplete look below the received length alone), and zeroing
// 16 KB for an answer of a few dozen bytes was most of a read's own work.
std::unique_ptr<unsigned char[]> NewRecvBuffer(int size)
{
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]);
}

} // namespace

int WriteElements(const ModbusRange& range, void* pValue, int nport)
{
    const bool registers = range.kind == ObjectKind::HoldingRegisters;
    if (range.count > (registers ? kMaxWriteRegisters : kMaxWriteCoils))
        return Refuse(VANTOR_E_ARGUMENT);
    auto recv = NewRecvBuffer(kWriteRecvSize);
    if (!recv)
        return 0;
    int recvLen = 0;
    auto* bytes = static_cast<unsigned char*>(pValue);

    if (range.count == 1) {
        if (registers) {
            std::uint16_t word = 0;
            std::memcpy(&word, bytes, sizeof word);
            return mbtcpfcn06(nport, kUnitId, range.address, 1, word, recv.get(), &recvLen);
        }
        return mbtcpfcn05(nport, kUnitId, range.address, 1, bytes[0], recv.get(), &recvLen);
    }

    // Vantor reads the data as 16-bit words; the caller's buffer need not be
    // aligned for them, so the data travel in a copy of the same bytes.
    std::array<unsigned short, kMaxWriteRegisters> data{};
    if (registers) {
        std::memcpy(data.data(), bytes, static_cast<std::size_t>(range.count) * 2);
        return mbtcpfcn16(nport, kUnitId, range.address, range.count, data.data(), recv.get(), &recvLen);
    }
    PackCoilBits(bytes, range.count);
    std::memcpy(data.data(), bytes, static_cast<std::size_t>(range.count + 7) / 8);
    return mbtcpfcn15(nport, kUnitId, range.address, range.count, data.data(), recv.get(), &recvLen);
}

int ReadElements(const ModbusRange& range, void* pValue, int nport)
{
    const bool registers = range.kind == ObjectKind::HoldingRegisters;
    if (range.count > (registers ? kMaxReadRegisters : kMaxReadCoils))
        return Refuse(VANTOR_E_ARGUMENT);
    auto recv = NewRecvBuffer(kReadRecvSize);
    if (!recv)
        return 0;

    // Vantor writes the length only once its receive phase has run, so -1
    // afterwards means no answer was collected at all.
    int recvLen = -1;
    const int function = registers ? 3 : 1;
    const int result = registers ? mbtcpfcn03(nport, kUnitId, range.address, range.count, recv.get(), &recvLen)
                                 : mbtcpfcn01(nport, kUnitId, range.address, range.count, recv.get(), &recvLen);
    if (recvLen <= 0)
        return 0;
    const int received = std::min(recvLen, kReadRecvSize);
    UnpackReadData(range.count, function, recv.get(), received, pValue);
    // Vantor accepts any answer of the right length and transaction; one that
    // does not carry every item asked for is no success here.
    if (result != 0 && !ReadAnswerComplete(range.count, function, recv.get(), received))
        return Refuse(IncompleteReadReason(function, recv.get(), received));
    return result;
}

} // namespace merrow

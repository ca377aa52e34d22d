// Arbitrary server answers fed to the client: the transaction engine through
// the function-code calls, Merrow's read path on top of them, Merrow's pure
// answer checks, and the request builders with arbitrary arguments. The
// first byte picks the consumer; each takes its arguments from the front of
// the input and the rest is the answer. Every buffer is sized exactly as the
// caller's contract asks, so that AddressSanitizer sees a single byte too many.
//
// A later consumer (the batch parser, the worker's exchange) is one more
// entry of kConsumers.

#include "answer_feed.h"

#include "merrow/element_request.h"
#include "merrow/read_answer.h"
#include "merrow/value_packing.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/request_builders.h"
#include "vantor/vantor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr int kRow = 3;

// The library's pauses (between connect attempts, between reads) decide no
// byte's fate; the fuzzer links them away (see CMakeLists.txt) so that an
// input costs microseconds instead of milliseconds.
extern "C" void fuzzNoPause(int) __asm__("__wrap__ZN6vantor8platform7sleepMsEi");
extern "C" void fuzzNoPause(int) {}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

int expectedReadLength(int function, int quantity)
{
    return function <= 2 ? (quantity + 7) / 8 + 9 : 2 * quantity + 9;
}

// After any call, what it reports received never exceeds what the caller's
// buffer holds, and an accepted answer is exactly the expected length.
void checkReceived(int result, int received, int bufferSize)
{
    check(received >= 0 && received <= bufferSize);
    if (result == 1)
        check(received == bufferSize);
}

void functionCodeRead(FuzzedDataProvider& in)
{
    const int function = in.ConsumeIntegralInRange(1, 4);
    const int quantity = in.ConsumeIntegralInRange(1, 2000);
    const int start = in.ConsumeIntegral<std::uint16_t>();
    const std::vector<std::uint8_t> answer = in.ConsumeRemainingBytes<std::uint8_t>();
    const int size = expectedReadLength(function, quantity);
    std::vector<unsigned char> receive(static_cast<std::size_t>(size));
    int received = 0;
    fuzzsupport::AnswerFeed feed(kRow, answer.data(), answer.size());
    if (!feed.ready())
        return;
    using Read = int (*)(int, int, int, int, unsigned char*, int*);
    constexpr Read kReads[] = {mbtcpfcn01, mbtcpfcn02, mbtcpfcn03, mbtcpfcn04};
    const int result = kReads[function - 1](kRow, 1, start, quantity, receive.data(), &received);
    checkReceived(result, received, size);
}

void functionCodeWrite(FuzzedDataProvider& in)
{
    const int kind = in.ConsumeIntegralInRange(0, 3);
    const int address = in.ConsumeIntegral<std::uint16_t>();
    const int quantity = in.ConsumeIntegralInRange(1, kind == 2 ? 2008 : 125);
    const int value = in.ConsumeIntegral<int>();
    const std::vector<std::uint8_t> answer = in.ConsumeRemainingBytes<std::uint8_t>();
    std::vector<unsigned char> receive(12);
    int received = 0;
    fuzzsupport::AnswerFeed feed(kRow, answer.data(), answer.size());
    if (!feed.ready())
        return;
    int result = 0;
    if (kind == 0) {
        result = mbtcpfcn05(kRow, 1, address, 1, value, receive.data(), &received);
    } else if (kind == 1) {
        result = mbtcpfcn06(kRow, 1, address, 1, value, receive.data(), &received);
    } else if (kind == 2) {
        // Coils travel packed: the data area holds (quantity + 7) / 8 bytes.
        std::vector<unsigned short> data(static_cast<std::size_t>((quantity + 7) / 8 + 1) / 2);
        result = mbtcpfcn15(kRow, 1, address, quantity, data.data(), receive.data(), &received);
    } else {
        std::vector<unsigned short> data(static_cast<std::size_t>(quantity));
        result = mbtcpfcn16(kRow, 1, address, quantity, data.data(), receive.data(), &received);
    }
    checkReceived(result, received, 12);
}

void merrowRead(FuzzedDataProvider& in)
{
    const bool registers = in.ConsumeBool();
    const int count = in.ConsumeIntegralInRange(1, registers ? merrow::kMaxReadRegisters : merrow::kMaxReadCoils);
    const int address = in.ConsumeIntegralInRange(0, 65536 - count);
    const std::vector<std::uint8_t> answer = in.ConsumeRemainingBytes<std::uint8_t>();
    const merrow::ModbusRange range{registers ? merrow::ObjectKind::HoldingRegisters : merrow::ObjectKind::Coils,
                                    address, count};
    // One byte per coil, one 16-bit word per register, as the host's buffer.
    std::vector<unsigned char> value(static_cast<std::size_t>(registers ? 2 * count : count));
    fuzzsupport::AnswerFeed feed(kRow, answer.data(), answer.size());
    if (!feed.ready())
        return;
    merrow::ReadElements(range, value.data(), kRow);
    if (!registers)
        for (unsigned char bit : value)
            check(bit <= 1);
}

void merrowAnswerChecks(FuzzedDataProvider& in)
{
    const int function = in.ConsumeBool() ? 3 : 1;
    const int n = in.ConsumeIntegralInRange(-2, 2000);
    const std::vector<std::uint8_t> answer = in.ConsumeRemainingBytes<std::uint8_t>();
    std::vector<unsigned char> out(static_cast<std::size_t>(n < 1 ? 1 : (function == 3 ? 2 * n : n)));
    const unsigned char* response = answer.empty() ? nullptr : answer.data();
    const int received = static_cast<int>(answer.size());
    merrow::UnpackReadData(n, function, response, received, out.data());
    const bool complete = merrow::ReadAnswerComplete(n, function, response, received);
    if (complete)
        check(received >= 9 && answer[7] == function);
}

// The builders write the whole frame and record its lengths: both must agree
// with the frame's own length field and stay inside the frame asked for.
void requestBuilders(FuzzedDataProvider& in)
{
    const int kind = in.ConsumeIntegralInRange(0, 2);
    const int unit = in.ConsumeIntegral<int>();
    const auto function = in.ConsumeIntegral<std::uint8_t>();
    const int first = in.ConsumeIntegral<int>();
    const int second = in.ConsumeIntegral<int>();
    std::lock_guard<std::mutex> rowLock(vantor::core::sock[kRow].csPort);
    std::optional<vantor::core::FrameLengths> lengths;
    std::vector<std::uint8_t> frame;
    if (kind == 0) {
        frame.resize(12);
        lengths = vantor::core::buildReadRequest(kRow, unit, function, frame.data(), first, second);
    } else if (kind == 1) {
        frame.resize(12);
        lengths = vantor::core::buildSingleWriteRequest(kRow, unit, function, frame.data(), first, second);
    } else {
        // The data a caller must give for this quantity, when it can be framed at all.
        const int quantity = second;
        const bool fits = vantor::core::writeQuantityFits(function, quantity);
        const int byteCount = !fits ? 0 : function == 15 ? (quantity + 7) / 8 : 2 * quantity;
        std::vector<unsigned short> data(static_cast<std::size_t>(byteCount / 2 + 1));
        frame.resize(static_cast<std::size_t>(13 + byteCount));
        lengths = vantor::core::buildMultipleWriteRequest(kRow, unit, function, frame.data(), data.data(), first,
                                                          quantity);
    }
    if (!lengths)
        return;
    check(lengths->send <= frame.size());
    check(vantor::core::sock[kRow].wSendLeg == lengths->send && vantor::core::sock[kRow].wReadLeg == lengths->read);
    if (lengths->send > 0)
        check(lengths->send == 6 + (frame[4] << 8 | frame[5]) && lengths->read >= 9);
}

using Consumer = void (*)(FuzzedDataProvider&);
constexpr Consumer kConsumers[] = {
    functionCodeRead, functionCodeWrite, merrowRead, merrowAnswerChecks, requestBuilders,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || !vantor::core::started())
        return 0;
    FuzzedDataProvider in(data + 1, size - 1);
    kConsumers[data[0] % (sizeof kConsumers / sizeof kConsumers[0])](in);
    return 0;
}

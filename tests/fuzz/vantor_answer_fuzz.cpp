// Arbitrary server answers fed to the client: the transaction engine through
// the function-code calls, Merrow's read path on top of them, Merrow's pure
// answer checks, the request builders with arbitrary arguments, the batch
// calls and Merrow's batch lists, the worker's exchanges, and the receive
// phase's accumulator and verdict over answers cut into arbitrary pieces, as
// the reads of a socket may cut them. The first byte
// picks the consumer; each takes its arguments from the front of the input
// and the rest is the answer. Every buffer is sized exactly as the caller's
// contract asks, so that AddressSanitizer sees a single byte too many.
//
// The worker is fed without its thread: a record of its own, whose stop is
// requested so that its pauses end at once, goes through the definition
// exchange (DefineReadList) and then the exchange and image copy of a cyclic
// read or a write request, as its pass does them, each over its own answer.

#include "answer_feed.h"

#include "merrow/element_request.h"
#include "merrow/link_state.h"
#include "merrow/merrow.h"
#include "merrow/read_answer.h"
#include "merrow/value_packing.h"
#include "vantor/core/answer_verdict.h"
#include "vantor/core/batch_limits.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"
#include "vantor/core/private_frames.h"
#include "vantor/core/receive_accumulator.h"
#include "vantor/core/request_builders.h"
#include "vantor/vantor.h"
#include "vantor/worker/exchange_cycle.h"
#include "vantor/worker/local_image.h"
#include "vantor/worker/own_answer.h"
#include "vantor/worker/registry.h"
#include "vantor/worker/write_queue.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr int kRow = 3;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

int expectedReadLength(int function, int quantity) { return function <= 2 ? (quantity + 7) / 8 + 9 : 2 * quantity + 9; }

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
        lengths =
            vantor::core::buildMultipleWriteRequest(kRow, unit, function, frame.data(), data.data(), first, quantity);
    }
    if (!lengths)
        return;
    check(lengths->send <= frame.size());
    check(vantor::core::sock[kRow].wSendLeg == lengths->send && vantor::core::sock[kRow].wReadLeg == lengths->read);
    if (lengths->send > 0)
        check(lengths->send == 6 + (frame[4] << 8 | frame[5]) && lengths->read >= 9);
}

// A batch read or definition of fuzzed counts over a fuzzed answer, into a
// buffer of exactly the answer's length; then Merrow's batch list over one.
void batchCalls(FuzzedDataProvider& in)
{
    const int kind = in.ConsumeIntegralInRange(0, 2);
    std::vector<std::uint8_t> receive;
    int result = 0;
    if (kind == 0) {
        const int length = in.ConsumeIntegralInRange(vantor::core::kMinListAnswer, vantor::core::kMaxListAnswer);
        const std::vector<std::uint8_t> answer = in.ConsumeRemainingBytes<std::uint8_t>();
        receive.resize(static_cast<std::size_t>(length));
        fuzzsupport::AnswerFeed feed(kRow, answer.data(), answer.size(), fuzzsupport::Answered::AfterRequest);
        if (!feed.ready())
            return;
        result = BatchReadReg(kRow, length, reinterpret_cast<int*>(receive.data()));
    } else if (kind == 1) {
        const int bits = in.ConsumeIntegralInRange(0, vantor::core::kMaxBatchAddresses);
        const int registers = in.ConsumeIntegralInRange(0, vantor::core::kMaxBatchAddresses - bits);
        std::vector<unsigned short> addresses(static_cast<std::size_t>(bits + registers));
        for (auto& a : addresses)
            a = in.ConsumeIntegral<std::uint16_t>();
        const std::vector<std::uint8_t> answer = in.ConsumeRemainingBytes<std::uint8_t>();
        receive.resize(static_cast<std::size_t>(vantor::core::listAnswerLength(bits, registers)));
        fuzzsupport::AnswerFeed feed(kRow, answer.data(), answer.size(), fuzzsupport::Answered::AfterRequest);
        if (!feed.ready())
            return;
        result = BatchSetReadRegCfg(kRow, bits, registers, addresses.empty() ? nullptr : addresses.data(),
                                    reinterpret_cast<int*>(receive.data()));
    } else {
        std::vector<BatchRegInfo> entries(static_cast<std::size_t>(in.ConsumeIntegralInRange(1, 80)));
        for (auto& e : entries)
            e = {in.ConsumeIntegralInRange(0, 15), 0, -1};
        const bool define = in.ConsumeBool();
        const std::vector<std::uint8_t> answer = in.ConsumeRemainingBytes<std::uint8_t>();
        fuzzsupport::AnswerFeed feed(kRow, answer.data(), answer.size(), fuzzsupport::Answered::AfterRequest);
        if (!feed.ready())
            return;
        merrow::bEthInit = 1;
        const int count = static_cast<int>(entries.size());
        result = define ? VORN_Set_Batch_Reg_Info(entries.data(), count, kRow)
                        : VORN_Read_Batch_Reg_Info(entries.data(), count, kRow);
        // A count, an error code (a byte), or 0; the entries are left as
        // they were unless the count came back.
        check(result >= 0 && (result == count || result <= 0xFF));
        if (result != count)
            for (const auto& e : entries)
                check(e.nValue == -1);
        return;
    }
    // An accepted answer carries id 0 and is exactly as long as expected.
    if (result == 1)
        check(receive.size() >= 2 && receive[0] == 0 && receive[1] == 0);
}

// The worker's definition exchange over a fuzzed answer, for a fuzzed mode
// and axis count and an image made for a fuzzed mode, then the cyclic read or
// a write request over the rest of the answer. Each input gets records of
// its own, freed at its end, so that an input replays alone.
void workerExchange(FuzzedDataProvider& in)
{
    using namespace vantor::worker;
    constexpr int kWorkerPort = 10;
    const int imageMode = in.ConsumeIntegralInRange(-1, 2);
    const int mode = in.ConsumeIntegralInRange(-1, 2);
    const auto axes = in.ConsumeIntegral<std::uint16_t>();
    const bool write = in.ConsumeBool();
    const int words = in.ConsumeIntegralInRange(0, 200);
    const int coils = in.ConsumeIntegralInRange(0, 40);
    const std::vector<std::uint8_t> definitionAnswer =
        in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, kFrameBufferBytes + 16));
    const std::vector<std::uint8_t> answer = in.ConsumeRemainingBytes<std::uint8_t>();
    constexpr int kWorkerRow = kWorkerPort + vantor::core::kWorkerRowOffset;

    APIEX_DATA* rec = GetApiExData(kWorkerPort);
    check(rec != nullptr);
    rec->stop.request();
    vantor::core::bConnected = 1;
    rec->nMode = imageMode;
    GetLocalBuf(rec);
    GetLocalBufY(rec);
    rec->nMode = mode;
    rec->wAxisNum = axes;
    int received = 0;
    {
        fuzzsupport::AnswerFeed feed(kWorkerRow, definitionAnswer.data(), definitionAnswer.size());
        if (feed.ready()) {
            // The pass runs on the connection the feed put into the row.
            rec->passConnection = vantor::core::sock[kWorkerRow].connection;
            received = DefineReadList(rec);
        }
    }
    {
        fuzzsupport::AnswerFeed feed(kWorkerRow, answer.data(), answer.size());
        if (feed.ready()) {
            check(received >= 0 && received <= static_cast<int>(kFrameBufferBytes));
            if (received > 0) {
                // Every answer of this definition, the write's one byte longer
                // included, lands inside the receive buffer, and the image
                // holds exactly the bytes of a whole answer to the definition.
                check(rec->bDefined == 1 && rec->wReadLen + 1u <= kFrameBufferBytes);
                for (const AnswerBlock& block : rec->definedBlocks)
                    check(kWriteAnswerDataStart + block.offset + block.bytes <= rec->wReadLen + 1u);
                std::vector<std::uint8_t> image(4096);
                const int size = copySnapshot(rec, false, image.data(), static_cast<int>(image.size()));
                if (size > 0 && rec->mainImage->mode == rec->defined.mode && received == rec->wReadLen &&
                    answersRequest(rec->byDefineCmd, rec->byRecv) &&
                    reportsRegisters(rec->byRecv, (rec->wReadLen - static_cast<int>(kAnswerDataStart)) / 2))
                    for (const AnswerBlock& block : rec->definedBlocks)
                        if (!block.yImage)
                            check(std::equal(rec->byRecv + kAnswerDataStart + block.offset,
                                             rec->byRecv + kAnswerDataStart + block.offset + block.bytes,
                                             image.begin() + static_cast<std::ptrdiff_t>(block.offset)));
                const int expected = rec->wReadLen + (write ? 1 : 0);
                std::size_t length = vantor::core::kReadListBytes;
                const std::uint8_t* request = rec->byReadCmd;
                if (write) {
                    std::vector<WRITE_ITEM> coilItems(static_cast<std::size_t>(coils), WRITE_ITEM{1, 1});
                    std::vector<WRITE_ITEM> wordItems(static_cast<std::size_t>(words), WRITE_ITEM{2, 3});
                    length = BuildWriteCmd(coilItems, wordItems, rec->byCmd);
                    request = rec->byCmd;
                }
                const int got = length > 0 ? ExDataExchange(rec, request, length, rec->byRecv, expected) : 0;
                if (got > 0)
                    CopyToLocalBuf(rec, rec->byRecv + (write ? kWriteAnswerDataStart : kAnswerDataStart),
                                   rec->defined.mode, rec->definedBlocks);
                check(got >= 0 && got <= expected);
            }
        }
    }
    FreeAllApiExData();
}

// An answer of a fuzzed expected length (as short as any frame's answer, as
// long as the longest list answer), in pieces of fuzzed sizes: what the
// accumulator holds is the stream's start, never a byte beyond the answer's
// buffer, and the verdict and reason on it agree with what came.
void answerPieces(FuzzedDataProvider& in)
{
    using namespace vantor::core;
    const int expected = in.ConsumeIntegralInRange(9, kMaxListAnswer + 16);
    const std::uint8_t request[2] = {in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>()};
    std::vector<std::uint8_t> answer(static_cast<std::size_t>(expected));
    ReceiveAccumulator collected(answer.data(), expected);
    std::vector<std::uint8_t> stream;
    while (in.remaining_bytes() > 0) {
        const std::vector<std::uint8_t> piece =
            in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 300));
        collected.feed(piece.data(), piece.size());
        stream.insert(stream.end(), piece.begin(), piece.end());
    }
    const int count = collected.count();
    check(count == std::min(expected, static_cast<int>(stream.size())));
    check(collected.whole() == (count == expected));
    check(collected.surplus() == (static_cast<int>(stream.size()) > expected));
    check(std::equal(answer.begin(), answer.begin() + count, stream.begin()));
    const AnswerVerdict verdict = answerVerdict(request, answer.data(), count, expected);
    const bool sameId = count >= 2 && answer[0] == request[0] && answer[1] == request[1];
    check((verdict == AnswerVerdict::Accepted) == (collected.whole() && sameId));
    check((verdict == AnswerVerdict::WrongId) == (collected.whole() && !sameId));
    check((verdict == AnswerVerdict::NoAnswer) == (count == 0));
    check((failureOf(verdict, answer.data(), count) == VANTOR_OK) == (verdict == AnswerVerdict::Accepted));
}

using Consumer = void (*)(FuzzedDataProvider&);
constexpr Consumer kConsumers[] = {
    functionCodeRead, functionCodeWrite, merrowRead,     merrowAnswerChecks,
    requestBuilders,  batchCalls,        workerExchange, answerPieces,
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

// BatchSetReadRegCfg, BatchReadReg, WriteMotionCmd: the calls of the private
// codes 0x60, 0x61 and 0x62. Each holds the row's lock from its connect to
// the end of its transaction, as the function-code calls do, so that no
// other call on the row runs in between. The batch calls reconnect a closed
// row, and an open one on which an earlier batch answer may still come; the
// motion command does not, and on a closed row its sends fail.

#include "vantor/core/argument_refusals.h"
#include "vantor/core/batch_limits.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"
#include "vantor/core/motion_answer.h"
#include "vantor/core/private_frames.h"
#include "vantor/core/request_builders.h"
#include "vantor/core/row_transaction.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"

#include <array>
#include <cstdint>

namespace vantor::core {

namespace {

// The batch frames carry id 0 and leave the counter alone: their answers are
// matched by that id.
constexpr std::uint16_t kBatchTransactionId = 0;

// The motion command's own answer buffer: the answer is not handed out, and
// only its function byte tells a refusal.
constexpr std::size_t kMotionAnswerBuffer = 16;
static_assert(kMotionAnswerBytes <= kMotionAnswerBuffer);

// The private-code transaction on the row, in the call's own request buffer;
// the frame's lengths are recorded in the row for hosts that read them, as
// the standard builders record theirs. The received length stays here.
template <typename Build>
int transactPrivate(int nport, ClosedRow closedRow, FrameId frameId, std::uint8_t* receive, Build build)
{
    std::array<std::uint8_t, kBatchRequestBytes> request{};
    int received = 0;
    return transactOnRow(nport, closedRow, frameId, request.data(), receive, &received,
                         [&](std::uint8_t* frame) { return recordLengths(nport, build(frame)); });
}

int defineBatch(int nport, int bitCount, int registerCount, const std::uint16_t* addresses, std::uint8_t* receive)
{
    const bool fits = batchListFits(bitCount, registerCount);
    const bool listed = fits && bitCount + registerCount > 0;
    if (!started() || !isRow(nport) || receive == nullptr || !fits || (listed && addresses == nullptr))
        return refuseArgument(firstRefusal({rowRefusal(nport), missing("receive buffer", receive),
                                            batchListOutside(bitCount, registerCount),
                                            listed ? missing("address list", addresses) : std::string()}));
    return transactPrivate(nport, ClosedRow::Connect, FrameId::Zero, receive, [&](std::uint8_t* request) {
        const std::uint16_t* registers = addresses == nullptr ? nullptr : addresses + bitCount;
        const std::size_t length =
            buildDefineList(request, kBatchTransactionId, kBatchTag, addresses, bitCount, registers, registerCount);
        return FrameLengths{static_cast<std::uint16_t>(length),
                            static_cast<std::uint16_t>(listAnswerLength(bitCount, registerCount))};
    });
}

int readBatch(int nport, int expectedLength, std::uint8_t* receive)
{
    if (!started() || !isRow(nport) || receive == nullptr || !listAnswerLengthFits(expectedLength))
        return refuseArgument(
            firstRefusal({rowRefusal(nport), missing("receive buffer", receive), answerLengthOutside(expectedLength)}));
    return transactPrivate(nport, ClosedRow::Connect, FrameId::Zero, receive, [&](std::uint8_t* request) {
        const std::size_t length = buildReadList(request, kBatchTransactionId, kBatchTag);
        return FrameLengths{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(expectedLength)};
    });
}

int writeMotion(const int* values, const std::uint16_t* addresses, int count, std::uint16_t bitAddress, int nport)
{
    const bool fits = motionCountFits(count);
    const bool counted = fits && count > 0;
    if (!started() || !isRow(nport) || !fits || (counted && (values == nullptr || addresses == nullptr)))
        return refuseArgument(firstRefusal({rowRefusal(nport), motionCountOutside(count),
                                            counted ? missing("value list", values) : std::string(),
                                            counted ? missing("address list", addresses) : std::string()}));
    std::array<std::uint8_t, kMotionAnswerBuffer> answer{};
    const auto buildCommand = [&](std::uint8_t* request) {
        // Each value goes to a register pair, low half first; the pair after
        // 0xFFFF is 0xFFFF and 0.
        std::array<std::uint16_t, 2 * kMaxMotionValues> wordAddresses{};
        std::array<std::uint16_t, 2 * kMaxMotionValues> wordValues{};
        for (int k = 0; k < count; ++k) {
            const auto value = static_cast<std::uint32_t>(values[k]);
            wordAddresses[2 * k] = addresses[k];
            wordAddresses[2 * k + 1] = static_cast<std::uint16_t>(addresses[k] + 1);
            wordValues[2 * k] = static_cast<std::uint16_t>(value & 0xFFFF);
            wordValues[2 * k + 1] = static_cast<std::uint16_t>(value >> 16);
        }
        const std::uint16_t bitAddresses[] = {bitAddress};
        const std::uint16_t bitOn[] = {1};
        const std::size_t length = buildWriteList(request, takeTransactionId(), kMotionTag, bitAddresses, bitOn, 1,
                                                  wordAddresses.data(), wordValues.data(), 2 * count);
        return FrameLengths{static_cast<std::uint16_t>(length), kMotionAnswerBytes};
    };
    // The motion command does not connect: on a closed row its sends fail.
    const int result = transactPrivate(nport, ClosedRow::Leave, FrameId::Counted, answer.data(), buildCommand);
    if (result == 0)
        return 0;
    // An error answer as long as the expected one passes the transaction:
    // the controller refused the command all the same, and the host can only
    // tell from the result. It is logged as a failed write, as the short
    // form of the same answer is.
    const int refusal = motionAnswerFailure(answer.data(), kMotionAnswerBytes);
    if (refusal == VANTOR_OK)
        return 1;
    recordFailure(refusal);
    try {
        log::write(log::kWriteFail);
    } catch (...) {
        // The result tells the refusal; a log that cannot be written changes nothing.
    }
    return 0;
}

} // namespace

} // namespace vantor::core

using namespace vantor::core;

// The receive buffers are typed as ints and filled byte by byte.
VANTOR_API int BatchSetReadRegCfg(int nport, int bitCount, int registerCount, unsigned short* addresses, int* recv)
{
    try {
        return defineBatch(nport, bitCount, registerCount, addresses, reinterpret_cast<std::uint8_t*>(recv));
    } catch (...) {
        return 0; // out of memory for the refusal's text
    }
}

VANTOR_API int BatchReadReg(int nport, int expectedLength, int* recv)
{
    try {
        return readBatch(nport, expectedLength, reinterpret_cast<std::uint8_t*>(recv));
    } catch (...) {
        return 0; // out of memory for the refusal's text
    }
}

VANTOR_API int WriteMotionCmd(int* values, unsigned short* addresses, unsigned short count, unsigned short bitAddress,
                              int nport)
{
    try {
        return writeMotion(values, addresses, count, bitAddress, nport);
    } catch (...) {
        return 0; // out of memory for the refusal's text
    }
}

#include "vantor/worker/exchange_cycle.h"

#include "vantor/core/connection.h"
#include "vantor/core/private_frames.h"
#include "vantor/core/receive_accumulator.h"
#include "vantor/core/wire.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/socket.h"
#include "vantor/platform/system.h"
#include "vantor/worker/local_image.h"
#include "vantor/worker/own_answer.h"
#include "vantor/worker/write_queue.h"

#include <exception>

namespace vantor::worker {

namespace {

// Closes the worker's row, unless a connect from another thread has given
// it a new socket since the pass began: that connection is not the one
// that failed.
void closeWorkerRow(APIEX_DATA* rec)
{
    core::Row& row = core::sock[rec->wExPort];
    std::lock_guard<std::mutex> rowLock(row.csPort);
    if (row.connection != rec->passConnection)
        return;
    core::closeRow(rec->wExPort);
    rec->hExSocket = platform::kNoSocket;
}

// The look at the row and, when it is closed, its connect, in one hold of
// the row's lock: a connect of StartApiExProcess cannot come between them,
// so the worker never replaces a connection just made. True, with the
// connection the pass runs on, when the row is open.
bool connectionForPass(APIEX_DATA* rec)
{
    core::Row& row = core::sock[rec->wExPort];
    {
        std::lock_guard<std::mutex> rowLock(row.csPort);
        if (row.hSocket != platform::kNoSocket) {
            rec->passConnection = row.connection;
            return true;
        }
        rec->bDefined = 0;
        const int socket = core::connectApiExRow(rec->wExPort, rec->nIpPort, rec->nIpAddr);
        rec->hExSocket = socket;
        if (socket != platform::kNoSocket)
            rec->bLinkOk = 1;
    }
    rec->stop.waitFor(kConnectPauseMs);
    log::write(log::kWorkerConnectPass);
    return false;
}

std::uint16_t transactionIdOf(const std::uint8_t* frame)
{
    return static_cast<std::uint16_t>((frame[0] << 8) | frame[1]);
}

// Only a whole answer to the request, of the list in force, lands in the
// image: the bytes a short one did not bring are those of an earlier answer,
// perhaps of another layout or one byte off; a late answer to an earlier
// request (a definition given up, say) has that request's layout; and after
// a redefinition whose answer went astray the controller may report the new
// list to requests made for the old one.
void copyWholeAnswer(APIEX_DATA* rec, const std::uint8_t* request, std::size_t dataStart, int received, int wanted)
{
    const int registers = (rec->wReadLen - static_cast<int>(kAnswerDataStart)) / 2;
    if (received == wanted && answersRequest(request, rec->byRecv) && reportsRegisters(rec->byRecv, registers))
        CopyToLocalBuf(rec, rec->byRecv + dataStart, rec->defined.mode, rec->definedBlocks);
}

// What a pass keeps for the next one: the pending write request.
struct PendingWrite {
    std::size_t length = 0; // nWriteLen: 0 when none is pending
    int tries = 0;          // nWriteTry
};

// The definitions the pass owes: the first one on a connection and a
// redefinition asked for. A failed one changes nothing in force: an earlier
// definition on this connection holds, the redefinition stays asked for,
// and the pass goes on to its write or read.
void defineAsNeeded(APIEX_DATA* rec, bool redefine)
{
    if (rec->bDefined == 0)
        DefineReadList(rec);
    if (redefine && (rec->passReplaced || DefineReadList(rec) == 0))
        rec->bReDefine = 1;
}

// Nothing defined on this connection: a cyclic read would ask for nothing,
// so the row is closed and the next pass connects and defines again. A mode
// without tables never defines anything, and only waits; writes queued
// before the mode came in force are still sent.
void cyclicRead(APIEX_DATA* rec)
{
    if (rec->bDefined == 0) {
        if (hasTables(rec->nMode))
            closeWorkerRow(rec);
        else
            rec->stop.waitFor(kConnectPauseMs);
        return;
    }
    const int wanted = rec->wReadLen;
    const int received = ExDataExchange(rec, rec->byReadCmd, core::kReadListBytes, rec->byRecv, wanted);
    if (received == 0) {
        if (!rec->passReplaced)
            closeWorkerRow(rec);
        return;
    }
    copyWholeAnswer(rec, rec->byReadCmd, kAnswerDataStart, received, wanted);
    rec->bLinkOk = 1;
}

// A write needs no read list: on a connection with no definition the
// controller answers it with the header of an empty list.
int writeAnswerLength(const APIEX_DATA* rec)
{
    return rec->bDefined != 0 ? rec->wReadLen + 1 : kUndefinedWriteAnswerBytes;
}

void sendPendingWrite(APIEX_DATA* rec, PendingWrite& pending)
{
    const int wanted = writeAnswerLength(rec);
    const int received = ExDataExchange(rec, rec->byCmd, pending.length, rec->byRecv, wanted);
    if (rec->passReplaced)
        return; // nothing went out: not an attempt
    ++pending.tries;
    if (received != 0) {
        if (rec->bDefined != 0)
            copyWholeAnswer(rec, rec->byCmd, kWriteAnswerDataStart, received, wanted);
        log::writeFormatted(log::kWorkerWriteDone, static_cast<std::uint32_t>(platform::tickCountMs() - g_dwCoilTick));
        pending = {};
        rec->bLinkOk = 1;
        return;
    }
    closeWorkerRow(rec);
    log::writeFormatted(log::kWorkerWriteFailed, pending.tries);
    if (pending.tries >= kWriteAttempts) {
        log::write(log::kWorkerWriteDropped);
        pending = {};
        rec->bLinkOk = 0;
    }
}

void runPass(APIEX_DATA* rec, PendingWrite& pending)
{
    rec->passReplaced = false;
    if (!connectionForPass(rec))
        return;
    if (rec->passConnection != rec->definedConnection)
        rec->bDefined = 0;
    // The batch and the redefinition are taken together (see
    // takeRedefinition), but the batch becomes a request only after the
    // definitions: each request takes its transaction id in the order it
    // goes out.
    std::vector<WRITE_ITEM> words, coils;
    const bool takeBatch = pending.length == 0;
    const bool redefine = takeRedefinition(rec, takeBatch, words);
    if (takeBatch)
        coils = takeCoilBatch(rec);
    defineAsNeeded(rec, redefine);
    if (takeBatch) {
        pending.length = BuildWriteCmd(coils, words, rec->byCmd);
        pending.tries = 0;
    }
    // A connect from another thread replaced the socket: the next pass
    // defines on the new connection and then sends what is pending.
    if (rec->passReplaced)
        return;
    if (pending.length != 0)
        sendPendingWrite(rec, pending);
    else
        cyclicRead(rec);
}

} // namespace

int ExDataExchange(APIEX_DATA* rec, const std::uint8_t* request, std::size_t length, std::uint8_t* response,
                   int expected)
{
    core::Row& row = core::sock[rec->wExPort];
    std::lock_guard<std::mutex> rowLock(row.csPort);
    if (row.connection != rec->passConnection) {
        rec->passReplaced = true;
        return 0;
    }
    if (row.hSocket == platform::kNoSocket || expected <= 0)
        return 0;
    // Bytes of an earlier answer (its late rest, or junk behind it), taken
    // for this answer's start, would shift the image. Until this answer is
    // in whole with nothing behind it, the row may hold such bytes again.
    core::wire::dropStaleBytes(row);
    row.mayHoldStaleBytes = true;
    // The answer is waited for even when both sends failed: the receive
    // calls see a dead connection, and the pass closes the row.
    if (core::wire::sendWhole(row, request, length) != core::wire::Send::Whole) {
        rec->stop.waitFor(kSendRetryPauseMs);
        if (core::wire::sendWhole(row, request, length) != core::wire::Send::Whole)
            rec->stop.waitFor(kSendRetryPauseMs);
    }
    core::ReceiveAccumulator answer(response, expected);
    for (int call = 0; call < kReceiveCalls && !answer.whole(); ++call) {
        // The first call is one blocking read on the socket's own receive
        // time-out, as a plain loop's would be; the rest wait precisely.
        const int waitMs = call == 0 ? platform::kSocketTimeout : row.receiveWaitMs;
        if (core::wire::readMissing(row, answer, waitMs) == core::wire::Read::Took)
            continue;
        log::writeFormatted(log::kWorkerReceiveFailed, platform::lastError());
        rec->stop.waitFor(kEmptyReceivePauseMs);
    }
    // Another request's answer in place of this one's: this one's is still
    // to come, and goes before the next request.
    const bool own = answer.whole() && expected > kAnswerFunctionAt && answersRequest(request, response);
    row.mayHoldStaleBytes = !own || answer.surplus();
    return answer.count();
}

int DefineReadList(APIEX_DATA* rec)
{
    const Definition definition{rec->nMode, rec->wAxisNum};
    int expected = 0;
    const std::size_t length = BuildDefineCmd(definition, rec->byDefineCmd, expected);
    if (length == 0 || expected == 0)
        return 0;
    const int received = ExDataExchange(rec, rec->byDefineCmd, length, rec->byRecv, expected);
    // Bytes of another request's answer (a late one, taken for this one's)
    // say nothing of whether the controller took this definition: taken
    // for success, they would leave the worker reading a list the controller
    // may not have, for ever.
    if (received == 0 || (received > kAnswerFunctionAt && !answersRequest(rec->byDefineCmd, rec->byRecv)))
        return 0;
    core::buildReadList(rec->byReadCmd, transactionIdOf(rec->byDefineCmd), core::kWorkerTag);
    rec->wReadLen = static_cast<std::uint16_t>(expected);
    rec->defined = definition;
    rec->definedBlocks = answerBlocks(definition);
    copyWholeAnswer(rec, rec->byDefineCmd, kAnswerDataStart, received, expected);
    rec->bDefined = 1;
    rec->definedConnection = rec->passConnection;
    return received;
}

int ApiExProcess(APIEX_DATA* rec)
{
    try {
        if (rec->stop.waitFor(kStartPauseMs))
            return 0;
        PendingWrite pending;
        while (rec->bRun)
            runPass(rec, pending);
    } catch (const std::exception&) {
        // Out of memory for a batch: the worker ends, the host goes on.
    }
    return 0;
}

} // namespace vantor::worker

// The worker's exports: thin doors onto the registry, the image and the queues.

#include "vantor/core/argument_refusals.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"
#include "vantor/platform/system.h"
#include "vantor/vantor.h"
#include "vantor/worker/definition_tables.h"
#include "vantor/worker/local_image.h"
#include "vantor/worker/registry.h"
#include "vantor/worker/worker_record.h"
#include "vantor/worker/write_queue.h"

#include <cstdint>
#include <string>

using namespace vantor;
using namespace vantor::worker;

namespace {

// Records the reason and returns the zero value of T, 0 for an int and null for a pointer, so an
// export can fail in one expression.
template <typename T>
T refused(int reason)
{
    core::recordFailure(reason);
    return T{};
}

APIEX_DATA* refusedArgument(const std::string& why)
{
    core::refuseArgument(why);
    return nullptr;
}

// The record of a connection whose worker row is in the table and whose own
// row is open, as the image exports require; null otherwise.
APIEX_DATA* imageRecord(int nport)
{
    // Has to come first: a number outside the table must be refused before it indexes core::sock
    // below.
    if (const std::string why = core::workerRowRefusal(nport); !why.empty())
        return refusedArgument(why);
    if (!core::sock[nport].open)
        return refused<APIEX_DATA*>(VANTOR_E_NOT_CONNECTED);
    return GetApiExData(nport);
}

// Unlike imageRecord, does not ask for the caller's own row to be open; the first call for a
// number creates its record.
APIEX_DATA* queueRecord(int nport)
{
    if (const std::string why = core::workerRowRefusal(nport); !why.empty())
        return refusedArgument(why);
    return GetApiExData(nport);
}

// An image that is not there means the library's connection is down.
template <typename T>
T orNotConnected(T result)
{
    if (!result)
        core::recordFailure(VANTOR_E_NOT_CONNECTED);
    return result;
}

// A write the queue refused: the reason it gives.
int queued(APIEX_DATA* rec, int result)
{
    if (!result) {
        const int reason = writeRefusal(rec);
        if (reason == VANTOR_E_ARGUMENT)
            core::refuseArgument(core::modeWithoutTables(rec->wExPort - core::kWorkerRowOffset, rec->nMode));
        else
            core::recordFailure(reason != 0 ? reason : VANTOR_E_NOT_CONNECTED);
    }
    return result;
}

// Keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535.
std::uint16_t low16(int value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

} // namespace

extern "C" {

VANTOR_API int StartApiExProcess(int nport, int nIpPort, int nIpAddr, int nMode)
{
    try {
        if (const std::string why = core::firstRefusal({core::workerRowRefusal(nport), core::outsidePorts(nIpPort)});
            !why.empty())
            return core::refuseArgument(why);
        const int started = startApiExProcess(nport, nIpPort, static_cast<std::uint32_t>(nIpAddr), nMode);
        if (started)
            return started;
        // Past the checks above, only a mode that the kept image refuses is left.
        const APIEX_DATA* rec = GetApiExData(nport);
        return rec != nullptr ? core::refuseArgument(core::modeDiffers(nport, nMode, rec->nMode))
                              : refused<int>(VANTOR_E_ARGUMENT);
    } catch (...) {
        return 0;
    }
}

VANTOR_API PLC_DATA_ITEM* GetPlcDataFromLocalBuf(int nport)
{
    try {
        APIEX_DATA* rec = imageRecord(nport);
        return rec != nullptr ? orNotConnected(GetLocalBuf(rec)) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

VANTOR_API PLC_DATA_ITEM* GetPlcDataFromLocalBuf_Y(int nport)
{
    try {
        APIEX_DATA* rec = imageRecord(nport);
        return rec != nullptr ? orNotConnected(GetLocalBufY(rec)) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

VANTOR_API int CopyPlcDataFromLocalBuf(int nport, int bY, unsigned char* pDest, int nBytes)
{
    try {
        APIEX_DATA* rec = imageRecord(nport);
        if (rec == nullptr)
            return 0;
        const SnapshotCopy copy = takeSnapshot(rec, bY != 0, pDest, nBytes);
        // Tested before `bytes`, which is 0 in both failures. With an image of 400 bytes and
        // nBytes 100, the copy reports 0 and 400, and the room is refused; a null pDest yields 400
        // and records no failure.
        if (copy.imageBytes == 0)
            core::recordFailure(VANTOR_E_NOT_CONNECTED);
        else if (copy.bytes == 0)
            core::refuseArgument(core::roomShort(nBytes, copy.imageBytes));
        return copy.bytes;
    } catch (...) {
        return 0;
    }
}

VANTOR_API int SetCoilState(int nport, int address, int state)
{
    try {
        APIEX_DATA* rec = queueRecord(nport);
        // Stamped before the push, so that a worker that sends this write at once does not measure
        // from an older tick.
        g_dwCoilTick = platform::tickCountMs();
        return rec != nullptr ? queued(rec, PushCoilWrite(rec, {low16(address), low16(state)})) : 0;
    } catch (...) {
        return 0;
    }
}

VANTOR_API int SetWord(int nport, int address, int value)
{
    try {
        APIEX_DATA* rec = queueRecord(nport);
        const WRITE_ITEM item{low16(address), low16(value)};
        return rec != nullptr ? queued(rec, PushWordWrite(rec, &item, 1)) : 0;
    } catch (...) {
        return 0;
    }
}

VANTOR_API int SetDoubleWord(int nport, int address, int value)
{
    try {
        APIEX_DATA* rec = queueRecord(nport);
        const auto bits = static_cast<std::uint32_t>(value);
        // Low half first: 0x00012345 at address 100 puts 0x2345 in 100 and 0x0001 in 101.
        const WRITE_ITEM halves[2] = {
            {low16(address), static_cast<std::uint16_t>(bits & 0xFFFF)},
            {static_cast<std::uint16_t>(low16(address) + 1), static_cast<std::uint16_t>(bits >> 16)}};
        return rec != nullptr ? queued(rec, PushWordWrite(rec, halves, 2)) : 0;
    } catch (...) {
        return 0;
    }
}

VANTOR_API int _SetAxisNum(unsigned short axisCount, int nport)
{
    try {
        APIEX_DATA* rec = queueRecord(nport);
        if (rec == nullptr)
            return 0;
        if (setAxisNum(rec, axisCount))
            return 1;
        return core::refuseArgument(core::axisCountOver(axisCount, rec->nMode, axisLimit(rec->nMode)));
    } catch (...) {
        return 0;
    }
}

} // extern "C"

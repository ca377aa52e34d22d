// The registry of workers, one record per connection number, and the start
// and stop of their threads.
#pragma once

#include "vantor/worker/worker_record.h"

#include <cstdint>

namespace vantor::worker {

// Connection numbers whose worker row lies in the table: 0 to 256.
bool isWorkerPort(int nport);

// Lookup-or-create, safe from any thread; null only when no record could be
// made. Records live until FreeAllApiExData.
APIEX_DATA* GetApiExData(int nport);

// Stores the settings, starts the thread once and connects the worker's row
// from the calling thread. 0 for a number or port outside the table.
int startApiExProcess(int nport, int nIpPort, std::uint32_t nIpAddr, int nMode);

// With rec->csStart held. Signals the worker to stop and ends any wait on
// its connection, so that it stops within moments whatever its time-outs.
void signalStop(APIEX_DATA* rec);
// How a stopped worker's thread is finished with.
enum class WorkerEnd {
    Join,           // waited for until it has ended
    EndWithinBound, // given a bounded time, then ended (an unload that may not wait)
    LetGo,          // not waited for, record kept (the process is ending)
};

// Signals the worker, finishes with its thread as `end` says (boundMs for
// EndWithinBound) and closes its row. False when the thread had to be ended
// inside its work: its row and record are then left as they are.
bool StopApiExThread(APIEX_DATA* rec, WorkerEnd end = WorkerEnd::Join, int boundMs = 0);

// Stops every worker together (all are signalled, then all are finished
// with), closes their rows and frees every record, but for LetGo, which only
// signals. The unload hook's teardown; callers' own rows stay open.
void FreeAllApiExData(WorkerEnd end = WorkerEnd::Join);

} // namespace vantor::worker

#include "vantor/worker/registry.h"

#include "vantor/core/connection.h"
#include "vantor/core/never_destroyed.h"
#include "vantor/platform/socket.h"
#include "vantor/platform/system.h"
#include "vantor/worker/exchange_cycle.h"
#include "vantor/worker/local_image.h"

#include <map>
#include <new>
#include <vector>

namespace vantor::worker {

namespace {

constexpr int kMaxTcpPort = core::kMaxTcpPort;

// Never destroyed: the unload hook runs after the static destructors at
// process exit, and it still walks the registry. It leaves the map empty, so
// that an unloaded library leaves nothing allocated.
struct Registry {
    std::mutex lock;
    std::map<std::uint16_t, APIEX_DATA*> g_mapApiEx;
};

Registry& registry()
{
    static core::NeverDestroyed<Registry> instance;
    return instance.get();
}

void ApiExThreadProc(void* rec) { ApiExProcess(static_cast<APIEX_DATA*>(rec)); }

// One bound for all the workers of an unload that may not wait for them:
// signalled together, they normally leave their work within moments.
constexpr int kUnloadBoundMs = 1000;

// The process is ending and its other threads are gone: one of them may
// have held any of the locks, so none is waited for, and the records stay.
void letAllGo(Registry& r)
{
    std::unique_lock<std::mutex> guard(r.lock, std::try_to_lock);
    if (!guard.owns_lock())
        return;
    for (auto& entry : r.g_mapApiEx) {
        entry.second->bRun = false;
        entry.second->hThread.abandon();
    }
}

} // namespace

bool isWorkerPort(int nport) { return core::hasWorkerRow(nport); }

APIEX_DATA* GetApiExData(int nport)
{
    if (!isWorkerPort(nport))
        return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto key = static_cast<std::uint16_t>(nport);
    auto found = r.g_mapApiEx.find(key);
    if (found != r.g_mapApiEx.end())
        return found->second;
    auto* rec = new (std::nothrow) APIEX_DATA(nport);
    if (rec == nullptr)
        return nullptr;
    r.g_mapApiEx.emplace(key, rec);
    return rec;
}

int startApiExProcess(int nport, int nIpPort, std::uint32_t nIpAddr, int nMode)
{
    if (!core::started() || !isWorkerPort(nport) || nIpPort < 0 || nIpPort > kMaxTcpPort)
        return 0;
    APIEX_DATA* rec = GetApiExData(nport);
    if (rec == nullptr)
        return 0;
    std::lock_guard<std::mutex> starting(rec->csStart);
    {
        // With the queue's lock, as _SetAxisNum sets them.
        std::lock_guard<std::mutex> words(rec->csWordWrite);
        if (!setModeKeepingImage(rec, nMode))
            return 0; // the image has the layout of another mode
        if (nMode == 1) {
            rec->wAxisNum = kAxisBlocksMode1;
            rec->bReDefine = 1;
        }
    }
    rec->nIpPort = nIpPort;
    rec->nIpAddr = nIpAddr;
    if (!rec->hThread.started() && !rec->stop.requested()) {
        rec->bRun = true;
        // No thread: the next start tries again.
        rec->hThread.start(ApiExThreadProc, rec);
    }
    // The new socket changes the row's connection count under the row's
    // lock: a pass of the worker sees the new connection before it sends
    // anything on it, and defines it first.
    const int socket = core::ConnectApiExSocket(rec->wExPort, nIpPort, nIpAddr);
    rec->hExSocket = socket;
    if (socket != -1)
        rec->bLinkOk = 1;
    return 1;
}

void signalStop(APIEX_DATA* rec)
{
    rec->bRun = false;
    rec->stop.request();
    // A worker inside a receive, send or connect wait would see the stop only
    // when the wait ends, after minutes with a silent controller and long
    // time-outs: ending its connection ends the wait, and the row opens no
    // new one for it.
    if (rec->hThread.started())
        core::retireRow(rec->wExPort);
}

bool StopApiExThread(APIEX_DATA* rec, WorkerEnd end, int boundMs)
{
    std::lock_guard<std::mutex> starting(rec->csStart);
    // The row is the worker's once it was started, even if no thread came of
    // the start; a record that was only looked up has no row of its own.
    const bool ownsRow = rec->hThread.started() || rec->hExSocket != platform::kNoSocket;
    signalStop(rec);
    bool returned = true;
    if (end == WorkerEnd::Join)
        rec->hThread.join();
    else
        returned = rec->hThread.endWithin(boundMs);
    // A worker ended inside its work may hold the row's lock.
    if (!returned)
        return false;
    // Left open, the socket would outlive the library and the controller
    // would keep a connection nobody reads.
    if (ownsRow) {
        core::closeRetiredRow(rec->wExPort);
        rec->hExSocket = platform::kNoSocket;
    }
    return true;
}

void FreeAllApiExData(WorkerEnd end)
{
    Registry& r = registry();
    if (end == WorkerEnd::LetGo) {
        letAllGo(r);
        return;
    }
    std::map<std::uint16_t, APIEX_DATA*> records;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        records.swap(r.g_mapApiEx);
    }
    // Every worker sees its stop at once, whatever it waits on: signalled
    // all at once, they end together instead of one after another.
    for (auto& entry : records) {
        std::lock_guard<std::mutex> starting(entry.second->csStart);
        signalStop(entry.second);
    }
    const std::uint32_t begun = platform::tickCountMs();
    for (auto& entry : records) {
        const auto spent = static_cast<int>(platform::tickCountMs() - begun);
        // The record of a worker ended inside its work stays: its locks may be taken.
        if (StopApiExThread(entry.second, end, spent < kUnloadBoundMs ? kUnloadBoundMs - spent : 0))
            delete entry.second;
    }
}

} // namespace vantor::worker

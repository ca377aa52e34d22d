#include "vantor/platform/thread.h"

#include <windows.h>
#include <winternl.h>

#include <cstddef>

namespace vantor::platform {

struct WorkerThread::State {
    HANDLE thread = nullptr;
    HANDLE bodyBegun = nullptr; // manual-reset events, set by the thread
    HANDLE bodyReturned = nullptr;
    HANDLE mayEnd = nullptr; // manual-reset, set by the owner
    void (*body)(void*) = nullptr;
    void* argument = nullptr;
};

namespace {

// A thread that begins or ends takes the loader's lock. Ended there by
// TerminateThread, it would leave that lock counting a waiter that is gone,
// and every later load, unload and thread of the process would pay for it
// (under Wine each such wait lasts its full time-out; on Windows it may
// never end). So once its body has returned the thread parks, holding no
// lock, until its owner lets it end or ends it there.
//
// The thread touches its state only before its body returns: after that
// the owner may release the state while the thread still waits.
DWORD WINAPI runBody(LPVOID parameter)
{
    auto* state = static_cast<WorkerThread::State*>(parameter);
    HANDLE returned = state->bodyReturned;
    HANDLE mayEnd = state->mayEnd;
    SetEvent(state->bodyBegun);
    state->body(state->argument);
    SetEvent(returned);
    WaitForSingleObject(mayEnd, INFINITE);
    return 0;
}

void release(WorkerThread::State& state)
{
    CloseHandle(state.thread);
    CloseHandle(state.bodyBegun);
    CloseHandle(state.bodyReturned);
    CloseHandle(state.mayEnd);
}

HANDLE manualResetEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// Bounds the wait for a new thread to get through the loader's start of it.
constexpr DWORD kBeginBoundMs = 5000;

// Whether this thread holds the loader's lock: a host starting a worker from
// its own DllMain. The lock's pointer sits in the process environment block,
// whose layout is the system's ABI (0xA0 in a 32-bit process, 0x110 in a
// 64-bit one). Only its owner can find its own id there, so the read needs
// no lock.
bool callerHoldsLoaderLock()
{
    constexpr std::size_t kLoaderLockOffset = sizeof(void*) == 8 ? 0x110 : 0xA0;
    const auto* block = reinterpret_cast<const unsigned char*>(NtCurrentTeb()->ProcessEnvironmentBlock);
    const auto* lock = *reinterpret_cast<const RTL_CRITICAL_SECTION* const*>(block + kLoaderLockOffset);
    return lock != nullptr &&
           lock->OwningThread == reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
}

} // namespace

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() { abandon(); }

bool WorkerThread::start(void (*body)(void*), void* argument)
{
    if (started())
        return false;
    auto state = std::make_unique<State>();
    state->body = body;
    state->argument = argument;
    state->bodyBegun = manualResetEvent();
    state->bodyReturned = manualResetEvent();
    state->mayEnd = manualResetEvent();
    if (state->bodyBegun == nullptr || state->bodyReturned == nullptr || state->mayEnd == nullptr) {
        release(*state);
        return false;
    }
    state->thread = CreateThread(nullptr, 0, runBody, state.get(), 0, nullptr);
    if (state->thread == nullptr) {
        release(*state);
        return false;
    }
    // An unload that came while the new thread is still inside the loader's
    // start of it could only end it there: the start returns once it is out.
    // A caller that holds the loader's lock itself would only wait out the
    // bound, since the thread cannot begin before that caller lets it go.
    if (!callerHoldsLoaderLock())
        WaitForSingleObject(state->bodyBegun, kBeginBoundMs);
    state_ = std::move(state);
    return true;
}

bool WorkerThread::started() const { return state_ != nullptr; }

void WorkerThread::join()
{
    if (!started())
        return;
    SetEvent(state_->mayEnd);
    WaitForSingleObject(state_->thread, INFINITE);
    release(*state_);
    state_.reset();
}

// Under the loader's lock a thread cannot end: it would wait for that lock.
// A thread whose body has returned is parked, holding nothing, and runs none
// of the library's code again, so ending it there is safe; a body that does
// not return in time is ended where it is. The short wait after the end lets
// the system finish it before the library's code is unmapped.
bool WorkerThread::endWithin(int milliseconds)
{
    if (!started())
        return true;
    const bool returned = WaitForSingleObject(state_->bodyReturned,
                                              milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
    TerminateThread(state_->thread, 0);
    WaitForSingleObject(state_->thread, 100);
    release(*state_);
    state_.reset();
    return returned;
}

// Only at process exit, where the system has ended the threads: no parked
// thread is woken, since one woken at an unload would return into unmapped
// code. The state stays: a thread the system has not ended yet may still
// read it, and its event handles.
void WorkerThread::abandon()
{
    if (!started())
        return;
    state_.release();
}

} // namespace vantor::platform

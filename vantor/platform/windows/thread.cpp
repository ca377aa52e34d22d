#include "vantor/platform/thread.h"

#include <windows.h>

namespace vantor::platform {

struct WorkerThread::State {
    HANDLE thread = nullptr;
    HANDLE bodyReturned = nullptr; // manual-reset event, set when the body returns
    void (*body)(void*) = nullptr;
    void* argument = nullptr;
};

namespace {

// The thread touches its state only before the event is set: after that the
// owner may release the state while the thread is still on its way out.
DWORD WINAPI runBody(LPVOID parameter)
{
    auto* state = static_cast<WorkerThread::State*>(parameter);
    HANDLE returned = state->bodyReturned;
    state->body(state->argument);
    SetEvent(returned);
    return 0;
}

void release(WorkerThread::State& state)
{
    CloseHandle(state.thread);
    CloseHandle(state.bodyReturned);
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
    state->bodyReturned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state->bodyReturned == nullptr)
        return false;
    state->thread = CreateThread(nullptr, 0, runBody, state.get(), 0, nullptr);
    if (state->thread == nullptr) {
        CloseHandle(state->bodyReturned);
        return false;
    }
    state_ = std::move(state);
    return true;
}

bool WorkerThread::started() const { return state_ != nullptr; }

void WorkerThread::join()
{
    if (!started())
        return;
    WaitForSingleObject(state_->thread, INFINITE);
    release(*state_);
    state_.reset();
}

// Under the loader's lock a thread cannot end: it waits for that lock to
// leave. Once its body has returned it runs none of the library's code
// again, so ending it then is safe; a body that does not return in time is
// ended where it is. The short wait after the end lets the system finish
// it before the library's code is unmapped.
bool WorkerThread::endWithin(int milliseconds)
{
    if (!started())
        return true;
    const bool returned = WaitForSingleObject(state_->bodyReturned,
                                              milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
    if (WaitForSingleObject(state_->thread, 0) != WAIT_OBJECT_0) {
        TerminateThread(state_->thread, 0);
        WaitForSingleObject(state_->thread, 100);
    }
    release(*state_);
    state_.reset();
    return returned;
}

void WorkerThread::abandon()
{
    if (!started())
        return;
    // The state stays: a thread the system has not ended yet may still read it.
    state_.release();
}

} // namespace vantor::platform

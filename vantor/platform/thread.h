// The background workers' threads. A worker is normally waited for until it
// has ended; where the system forbids such a wait (a library being unloaded
// while the system's loader holds its lock, which a thread needs to end),
// the unload waits a bounded time for the worker to leave its work and then
// ends the thread itself.
#pragma once

#include <memory>

namespace vantor::platform {

class WorkerThread {
public:
    WorkerThread();
    ~WorkerThread(); // a thread still running is let go, not waited for
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs body(argument) on a new thread; false when none could be made.
    bool start(void (*body)(void*), void* argument);
    bool started() const;
    // Waits until the thread has ended.
    void join();
    // Waits at most `milliseconds` for the body to return, then ends the
    // thread if it still runs, and lets it go. Used only where join could
    // hang. True when the body had returned: a thread ended inside its body
    // may have left any lock it held taken.
    bool endWithin(int milliseconds);
    // Lets the thread go without waiting: the system is ending it.
    void abandon();

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace vantor::platform

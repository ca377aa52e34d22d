#include "vantor/platform/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace vantor::platform {

struct WorkerThread::State {
    std::thread thread;
    std::mutex lock;
    std::condition_variable bodyReturned;
    bool finished = false;
};

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() { abandon(); }

bool WorkerThread::start(void (*body)(void*), void* argument)
{
    if (started())
        return false;
    auto state = std::make_unique<State>();
    State* shared = state.get();
    try {
        state->thread = std::thread([shared, body, argument] {
            body(argument);
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->finished = true;
            shared->bodyReturned.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    state_ = std::move(state);
    return true;
}

bool WorkerThread::started() const { return state_ != nullptr && state_->thread.joinable(); }

void WorkerThread::join()
{
    if (started())
        state_->thread.join();
    state_.reset();
}

// POSIX lets a thread end while a library is being unloaded, so the unload
// joins and this is only the fallback of a body that does not return: such a
// thread cannot be ended from outside, and is let go with its state.
bool WorkerThread::endWithin(int milliseconds)
{
    if (!started())
        return true;
    bool finished;
    {
        std::unique_lock<std::mutex> guard(state_->lock);
        finished = state_->bodyReturned.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                                 [&] { return state_->finished; });
    }
    if (finished) {
        join();
        return true;
    }
    state_->thread.detach();
    state_.release(); // the running lambda still uses it
    return false;
}

void WorkerThread::abandon()
{
    if (!started())
        return;
    state_->thread.detach();
    state_.release();
}

} // namespace vantor::platform

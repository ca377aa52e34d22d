// The stop of one worker: every pause of the worker waits on it, so that a
// stop is seen within the pause instead of after it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantor::worker {

class StopSignal {
public:
    void request()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

    // Pauses up to `milliseconds`; true when the stop was requested (at once
    // if it already was).
    bool waitFor(int milliseconds)
    {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return stopped_; });
    }

    bool requested()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return stopped_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false;
};

} // namespace vantor::worker

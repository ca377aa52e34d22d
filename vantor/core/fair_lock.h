// A lock that is taken in the order it was asked for (a ticket lock). The
// library-wide exchange lock is one: with a plain mutex, a thread that loops
// on a silent server could take it again and again ahead of a caller that
// was already waiting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vantor::core {

class FairLock {
public:
    void lock()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        const std::uint64_t ticket = next_++;
        turnChanged_.wait(guard, [&] { return serving_ == ticket; });
    }

    void unlock()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++serving_;
        }
        turnChanged_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turnChanged_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};

} // namespace vantor::core

/*
 * Counts requests and, if told to, keeps their bytes and arrival times, with one mutex guarding
 * both.
 */
#include "sim/request_log.h"

namespace plcsim {

void RequestLog::add(int connection, const std::uint8_t* frame, std::size_t size)
{
    // Read before locking, so a wait for the mutex does not make the arrival look later.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    if (keepBytes_) {
        requests_.push_back(Request{connection, {frame, frame + size}, now});
    }
}

std::vector<Request> RequestLog::all() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::size_t RequestLog::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

void RequestLog::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    count_ = 0;
}

} // namespace plcsim

/*
 * Passes trace lines from the threads that post them to one printer thread, through a bounded
 * queue guarded by mutex_. Posting either queues a line or counts it as lost; the printer takes
 * lines off in order and writes them. Stopping wakes the printer, joins it and discards what is
 * left, after which it can be started again.
 */
#include "sim/trace_printer.h"

#include "vantor/platform/programs/standard_output.h"

namespace plcsim {

void TracePrinter::start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) {
        return;
    }
    stopping_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void TracePrinter::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) {
            return;
        }
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without holding mutex_, which run() must take again before it can return.
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    running_ = false;
}

void TracePrinter::post(std::string line)
{
    // Lines refused here do not count as dropped.
    if (broken_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() >= capacity_) {
            ++droppedSinceNote_;
            ++dropped_;
            return;
        }
        if (droppedSinceNote_ > 0) {
            queue_.push_back("plcsim: " + std::to_string(droppedSinceNote_) + " trace lines dropped");
            droppedSinceNote_ = 0;
        }
        queue_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void TracePrinter::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return; // stopping, and everything went out
        }
        std::string line = std::move(queue_.front());
        queue_.pop_front();
        // Released during the write, so that post() never waits for a slow output.
        lock.unlock();
        line += '\n';
        // Once stopping, a line goes only if the output takes it at once.
        using vantor::platform::programs::OutputResult;
        const OutputResult result =
            vantor::platform::programs::writeStandardOutput(line, [this] { return !stopping_; });
        lock.lock();
        if (result == OutputResult::Broken) {
            broken_ = true;
            queue_.clear();
        } else if (result == OutputResult::GaveUp) {
            return;
        }
    }
}

} // namespace plcsim

// The --verbose trace: serving threads hand their lines to a bounded queue
// and one printer thread writes them out, so that an output nobody reads
// (a full pipe, a stopped terminal) never holds up a connection or a stop.
// The lines go to standard output.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace plcsim {

class TracePrinter {
public:
    static constexpr std::size_t kDefaultCapacity = 1024; // lines waiting, at most

    explicit TracePrinter(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}
    ~TracePrinter() { stop(); }
    TracePrinter(const TracePrinter&) = delete;
    TracePrinter& operator=(const TracePrinter&) = delete;

    void start();
    // Writes what is queued as far as the output takes it without waiting,
    // drops the rest and joins the printer; idempotent.
    void stop();

    // Queues one line (without its line feed); never blocks on the output.
    // A line that finds the queue full is dropped and counted, and the next
    // line that fits is preceded by "plcsim: N trace lines dropped", so that
    // a reader sees where the gap is.
    void post(std::string line);
    std::uint64_t dropped() const { return dropped_.load(); }

private:
    void run();

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    std::uint64_t droppedSinceNote_ = 0;
    bool running_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> broken_{false}; // the reader left: nothing is printed any more
    std::atomic<std::uint64_t> dropped_{0};
    std::thread thread_;
};

} // namespace plcsim

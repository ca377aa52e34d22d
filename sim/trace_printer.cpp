#include "sim/trace_printer.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace plcsim {
namespace {

// Short, so that a stop waits at most this long for an output that has no room.
constexpr int kRoomStepMs = 20;

} // namespace

WriteResult writeOut(int fd, const std::string& text, const std::function<bool()>& keepWaiting)
{
    std::size_t written = 0;
    while (written < text.size()) {
        // Room on a pipe means a free page, so a line (far below the pipe's
        // atomic size) then goes without blocking.
        pollfd output{fd, POLLOUT, 0};
        const int ready = ::poll(&output, 1, kRoomStepMs);
        if (ready < 0 && errno != EINTR) {
            return WriteResult::Broken;
        }
        if (ready <= 0) {
            if (!keepWaiting()) {
                return WriteResult::GaveUp;
            }
            continue;
        }
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        } else {
            return WriteResult::Broken;
        }
    }
    return WriteResult::Written;
}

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
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    running_ = false;
}

void TracePrinter::post(std::string line)
{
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
        lock.unlock();
        line += '\n';
        // Once stopping, a line goes only if the output takes it at once.
        const WriteResult result = writeOut(fd_, line, [this] { return !stopping_; });
        lock.lock();
        if (result == WriteResult::Broken) {
            broken_ = true;
            queue_.clear();
        } else if (result == WriteResult::GaveUp) {
            return;
        }
    }
}

} // namespace plcsim

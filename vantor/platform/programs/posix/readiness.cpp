#include "vantor/platform/programs/readiness.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace vantor::platform::programs {

namespace {

short eventsOf(Interest interest)
{
    switch (interest) {
    case Interest::Readable: return POLLIN;
    case Interest::Writable: return POLLOUT;
    case Interest::HangUp: return POLLRDHUP; // POLLHUP and POLLERR come anyway
    }
    return 0;
}

} // namespace

int waitReady(WaitItem* items, std::size_t count, int timeoutMs)
{
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        // poll() leaves out negative descriptors, which makes a lone one a pause.
        fds[i] = {static_cast<int>(items[i].socket), eventsOf(items[i].interest), 0};
        items[i].ready = false;
    }
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0) {
        return errno == EINTR ? 0 : -1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        items[i].ready = fds[i].revents != 0;
    }
    return ready;
}

// An eventfd: one descriptor, readable while its counter is not zero.
Waker::Waker() : socket_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (socket_.get() < 0) {
        socket_.release();
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    }
}

void Waker::notify()
{
    const std::uint64_t one = 1;
    // A full counter is still readable, which is all a notification needs.
    [[maybe_unused]] const ssize_t written = ::write(static_cast<int>(socket_.get()), &one, sizeof one);
}

void Waker::drain()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(static_cast<int>(socket_.get()), &count, sizeof count);
}

} // namespace vantor::platform::programs

#include "vantor/platform/programs/standard_output.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace vantor::platform::programs {

namespace {

// Short, so that a caller that stops waits at most this long for an output
// that has no room.
constexpr int kRoomStepMs = 20;

} // namespace

OutputResult writeStandardOutput(const std::string& text, const std::function<bool()>& keepWaiting)
{
    std::size_t written = 0;
    while (written < text.size()) {
        // Room on a pipe means a free page, so a line (far below the pipe's
        // atomic size) then goes without blocking.
        pollfd output{STDOUT_FILENO, POLLOUT, 0};
        const int ready = ::poll(&output, 1, kRoomStepMs);
        if (ready < 0 && errno != EINTR) {
            return OutputResult::Broken;
        }
        if (ready <= 0) {
            if (!keepWaiting()) {
                return OutputResult::GaveUp;
            }
            continue;
        }
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        } else {
            return OutputResult::Broken; // EPIPE, with SIGPIPE ignored
        }
    }
    return OutputResult::Written;
}

} // namespace vantor::platform::programs

// Puts bytes that a fuzzer chose where a server's answer would be: one end
// of a socket pair becomes the socket of a row of the connection table, the
// bytes go into the other end, and that end is shut for writing, so the
// exchange reads them and then sees the peer gone at once instead of
// waiting out its receive attempts.
#pragma once

#include "vantor/core/connection_table.h"
#include "vantor/platform/socket.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzzsupport {

class AnswerFeed {
public:
    AnswerFeed(int row, const std::uint8_t* answer, std::size_t size) : row_(row)
    {
        int ends[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        peer_ = ends[1];
        {
            std::lock_guard<std::mutex> rowLock(vantor::core::sock[row_].csPort);
            vantor::core::Row& entry = vantor::core::sock[row_];
            entry.setSocket(ends[0]);
            entry.receiveWaitMs = 1;
            entry.mayHoldStaleBytes = false;
        }
        // The inputs stay far below a socket pair's buffer: one write holds them.
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(peer_, answer + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::shutdown(peer_, SHUT_WR);
    }

    ~AnswerFeed()
    {
        {
            std::lock_guard<std::mutex> rowLock(vantor::core::sock[row_].csPort);
            vantor::core::Row& entry = vantor::core::sock[row_];
            if (entry.hSocket != vantor::platform::kNoSocket)
                vantor::platform::closeSocket(entry.hSocket);
            entry.setSocket(vantor::platform::kNoSocket);
        }
        if (peer_ >= 0)
            ::close(peer_);
    }

    AnswerFeed(const AnswerFeed&) = delete;
    AnswerFeed& operator=(const AnswerFeed&) = delete;

    bool ready() const { return peer_ >= 0; }

private:
    int row_;
    int peer_ = -1;
};

} // namespace fuzzsupport

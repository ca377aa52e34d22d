// Puts bytes that a fuzzer chose where a server's answer would be: one end
// of a socket pair becomes the socket of a row of the connection table, the
// bytes go into the other end, and that end is shut for writing, so the
// exchange reads them and then sees the peer gone at once instead of waiting
// out its receive attempts.
// An exchange that may drop bytes waiting before its request (the batch
// calls') would drop them: for it, a thread of the feed answers as a server
// does, once the request has come.
#pragma once

#include "vantor/core/connection_table.h"
#include "vantor/platform/socket.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fuzzsupport {

enum class Answered { BeforeRequest, AfterRequest };

class AnswerFeed {
public:
    AnswerFeed(int row, const std::uint8_t* answer, std::size_t size, Answered when = Answered::BeforeRequest)
            : row_(row), answer_(answer, answer + size)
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
        if (when == Answered::BeforeRequest)
            sendAnswer();
        else
            server_ = std::thread([this] {
                std::uint8_t request[512];
                if (::read(peer_, request, sizeof request) > 0)
                    sendAnswer();
            });
    }

    // Closing the row's end ends the thread's wait for a request that never came.
    ~AnswerFeed()
    {
        {
            std::lock_guard<std::mutex> rowLock(vantor::core::sock[row_].csPort);
            vantor::core::Row& entry = vantor::core::sock[row_];
            if (entry.hSocket != vantor::platform::kNoSocket)
                vantor::platform::closeSocket(entry.hSocket);
            entry.setSocket(vantor::platform::kNoSocket);
        }
        if (server_.joinable())
            server_.join();
        if (peer_ >= 0)
            ::close(peer_);
    }

    AnswerFeed(const AnswerFeed&) = delete;
    AnswerFeed& operator=(const AnswerFeed&) = delete;

    bool ready() const { return peer_ >= 0; }

private:
    void sendAnswer()
    {
        // The inputs stay far below a socket pair's buffer: one write holds them.
        std::size_t done = 0;
        while (done < answer_.size()) {
            const ssize_t n = ::write(peer_, answer_.data() + done, answer_.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::shutdown(peer_, SHUT_WR);
    }

    int row_;
    std::vector<std::uint8_t> answer_;
    int peer_ = -1;
    std::thread server_;
};

} // namespace fuzzsupport

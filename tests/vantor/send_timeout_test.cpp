// A request that the system sends in pieces too slowly for the row's send
// time-out: the call fails as a send that timed out, whatever error the
// system's last send left. This program stands in for the system's send:
// while armed, a send towards the simulator takes a few bytes and longer
// than the time-out.

#include "tests/support/sim_fixture.h"
#include "tests/support/system_send.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

constexpr std::size_t kBytesPerSend = 5;
constexpr int kSendTimeoutMs = 10;
constexpr int kSendPauseMs = 3 * kSendTimeoutMs;
std::atomic<int> g_slowTowardsPort{0};

} // namespace

extern "C" ssize_t send(int socket, const void* data, size_t length, int flags)
{
    const int port = g_slowTowardsPort.load();
    if (port != 0 && length > kBytesPerSend) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && ntohs(peer.sin_port) == port) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSendPauseMs));
            length = kBytesPerSend;
        }
    }
    return testsupport::systemSend(socket, data, length, flags);
}

namespace {

class SendTimeoutTest : public testsupport::SimTest {
protected:
    void TearDown() override
    {
        g_slowTowardsPort = 0;
        SimTest::TearDown();
    }
};

TEST_F(SendTimeoutTest, ARequestCutShortPastTheSendTimeOutFailsAsTimedOut)
{
    constexpr int kRow = 52;
    ASSERT_EQ(mbtcpSetTimeout(kRow, kSendTimeoutMs), 1);
    ASSERT_EQ(connect(kRow), 1);
    g_slowTowardsPort = server.port();
    unsigned short values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    unsigned char answer[64];
    int received = 0;
    EXPECT_EQ(mbtcpfcn16(kRow, 1, 300, 10, values, answer, &received), 0);
    const int reason = mbtcpLastError();
    EXPECT_EQ(VANTOR_ERROR_KIND(reason), VANTOR_E_SEND);
    EXPECT_EQ(VANTOR_ERROR_DETAIL(reason), ETIMEDOUT);
    g_slowTowardsPort = 0;
    EXPECT_EQ(mbtcpfcn03(kRow, 1, 300, 2, answer, &received), 1) << "the next call reconnects";
}

} // namespace

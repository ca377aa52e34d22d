// Requests that the system sends in pieces: only a whole request counts as
// sent, for the caller's calls and for the worker alike. This program
// stands in for the system's send: while armed, a send towards the
// simulator takes at most a few bytes per call, as a busy connection's
// send may.

#include "tests/support/system_send.h"
#include "tests/support/wait.h"
#include "tests/vantor/worker_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

using namespace workertest;
using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

constexpr std::size_t kBytesPerSend = 5;
std::atomic<int> g_cutTowardsPort{0};

} // namespace

extern "C" ssize_t send(int socket, const void* data, size_t length, int flags)
{
    const int port = g_cutTowardsPort.load();
    if (port != 0 && length > kBytesPerSend) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && ntohs(peer.sin_port) == port)
            length = kBytesPerSend;
    }
    return testsupport::systemSend(socket, data, length, flags);
}

namespace {

class PartialSendTest : public WorkerTest {
protected:
    void TearDown() override
    {
        g_cutTowardsPort = 0;
        WorkerTest::TearDown();
    }
};

TEST_F(PartialSendTest, ACallsRequestGoesOutWholeInPieces)
{
    ASSERT_EQ(connect(50), 1);
    g_cutTowardsPort = server.port();
    unsigned short values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    unsigned char answer[64];
    int received = 0;
    EXPECT_EQ(mbtcpfcn16(50, 1, 300, 10, values, answer, &received), 1) << "33 bytes in seven sends";
    EXPECT_EQ(server.holding(309), 10);
    EXPECT_EQ(mbtcpfcn03(50, 1, 300, 2, answer, &received), 1) << "the connection is still in step";
}

TEST_F(PartialSendTest, AWorkersRequestsGoOutWholeInPieces)
{
    constexpr int kPort = 51;
    ASSERT_EQ(connect(kPort), 1);
    g_cutTowardsPort = server.port();
    ASSERT_EQ(start(kPort), 1);
    ASSERT_EQ(SetWord(kPort, 700, 0x5A5A), 1);
    server.setHolding(9063, 0x0102);
    EXPECT_TRUE(waitUntil(10s, [&] { return server.holding(700) == 0x5A5A; })) << "the write request went out whole";
    EXPECT_TRUE(waitUntil(10s, [&] { return registerAt(snapshotOf(kPort, true), 1, 63, 128) == 0x0102; }))
        << "the 1770-byte definition went out whole";
}

} // namespace

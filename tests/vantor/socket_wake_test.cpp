// A connection ended by another thread ends every wait on it at once: the
// unload and the stop of a worker rely on it, whatever the time-outs are.

#include "sim/plcsim.h"
#include "tests/support/fault_builders.h"
#include "vantor/platform/socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

namespace {

namespace platform = vantor::platform;
using Clock = std::chrono::steady_clock;

// A blocking socket connected to `port`, with a 30 s receive time-out.
int connectedSocket(int port)
{
    const int socket = platform::createTcpSocket();
    if (socket == platform::kNoSocket)
        return socket;
    bool ok = platform::setReceiveTimeout(socket, 30'000) && platform::setNonBlocking(socket, true);
    const auto started =
        ok ? platform::startConnect(socket, platform::parseIPv4("127.0.0.1"), port) : platform::ConnectResult::Failed;
    ok = started == platform::ConnectResult::Connected ||
         (started == platform::ConnectResult::InProgress && platform::waitConnected(socket, 5'000));
    if (!ok || !platform::setNonBlocking(socket, false)) {
        platform::closeSocket(socket);
        return platform::kNoSocket;
    }
    return socket;
}

struct WaitCase {
    const char* what;
    int waitMs; // the receive's own wait, or kSocketTimeout
};

const WaitCase kWaits[] = {
    {"a blocking read on a 30 s receive time-out", platform::kSocketTimeout},
    {"a 30 s precise wait", 30'000},
};

TEST(SocketWake, ShutdownFromAnotherThreadEndsAReceiveAtOnce)
{
    ASSERT_TRUE(platform::startSockets());
    plcsim::Server silent;
    silent.faultNext(INT_MAX, testsupport::faultOf(plcsim::FaultKind::Silent));
    ASSERT_TRUE(silent.start());
    for (const WaitCase& c : kWaits) {
        SCOPED_TRACE(c.what);
        const int socket = connectedSocket(silent.port());
        ASSERT_NE(socket, platform::kNoSocket);
        std::uint8_t buffer[16];
        long got = 0;
        double seconds = -1;
        std::thread reader([&] {
            const auto before = Clock::now();
            got = platform::receive(socket, {buffer, sizeof buffer}, {nullptr, 0}, c.waitMs);
            seconds = std::chrono::duration<double>(Clock::now() - before).count();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        platform::shutdownSocket(socket);
        reader.join();
        platform::closeSocket(socket);
        std::printf("%s: ended %.3f s after it began, result %ld\n", c.what, seconds, got);
        EXPECT_LT(seconds, 5.0) << "the wait ran on after the connection was ended";
    }
}

// A wait of its own is kept whatever the socket's receive time-out: the
// worker's later receive calls of an answer wait only the row's setting.
TEST(SocketWake, AReceiveWithAWaitOfItsOwnEndsAfterThatWait)
{
    ASSERT_TRUE(platform::startSockets());
    plcsim::Server silent;
    silent.faultNext(INT_MAX, testsupport::faultOf(plcsim::FaultKind::Silent));
    ASSERT_TRUE(silent.start());
    const int socket = connectedSocket(silent.port());
    ASSERT_NE(socket, platform::kNoSocket);
    std::uint8_t buffer[16];
    const auto before = Clock::now();
    const long got = platform::receive(socket, {buffer, sizeof buffer}, {nullptr, 0}, 200);
    const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
    platform::closeSocket(socket);
    std::printf("a 200 ms wait on a 30 s receive time-out: %.3f s, result %ld\n", seconds, got);
    EXPECT_EQ(got, 0);
    EXPECT_LT(seconds, 5.0) << "the receive waited for the socket's time-out, not its own wait";
}

} // namespace

// The worker's write request, sent by the system in pieces too slowly for
// the row's send time-out, is a failed attempt: the worker gives up its send
// within the time-out instead of trickling the request out. This program
// stands in for the system's send: while armed, a send of a write request
// (function 0x62) takes a few bytes and longer than the time-out.

#include "tests/support/api_log.h"
#include "tests/support/system_send.h"
#include "tests/support/wait.h"
#include "tests/vantor/worker_fixture.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr std::size_t kBytesPerSend = 5;
constexpr int kSendTimeoutMs = 10;
constexpr int kSendPauseMs = 3 * kSendTimeoutMs;
constexpr std::uint8_t kWriteFunction = 0x62;
std::atomic<bool> g_slowWrites{false};

} // namespace

extern "C" ssize_t send(int socket, const void* data, size_t length, int flags)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (g_slowWrites && length > kBytesPerSend && length > 7 && bytes[7] == kWriteFunction) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSendPauseMs));
        length = kBytesPerSend;
    }
    return testsupport::systemSend(socket, data, length, flags);
}

namespace {

using namespace workertest;
using namespace std::chrono_literals;

class WorkerSendTimeoutTest : public WorkerTest {
protected:
    void TearDown() override
    {
        g_slowWrites = false;
        WorkerTest::TearDown();
    }
};

TEST_F(WorkerSendTimeoutTest, AWriteCutShortPastTheSendTimeOutIsAFailedAttempt)
{
    constexpr int kPort = 62;
    constexpr std::uint16_t kRegister = 100;
    // The send time-out of connection kPort holds for its worker's row too.
    ASSERT_EQ(mbtcpSetTimeout(kPort, kSendTimeoutMs), 1);
    ASSERT_EQ(connect(kPort), 1);
    ASSERT_EQ(start(kPort, 1), 1);
    ASSERT_TRUE(testsupport::waitUntil(10s, [&] { return countFunction(0x61) >= 2; }));
    testsupport::ApiLog log;
    g_slowWrites = true;
    ASSERT_EQ(SetWord(kPort, kRegister, 7), 1);
    ASSERT_TRUE(testsupport::waitUntil(10s, [&] { return log.count(testsupport::asLogged("第1次写失败")) == 1; }))
        << "the slow write was not given up";
    EXPECT_NE(server.holding(kRegister), 7) << "the write trickled out whole";
    g_slowWrites = false;
    ASSERT_TRUE(testsupport::waitUntil(10s, [&] { return server.holding(kRegister) == 7; }))
        << "the write goes out on a later attempt";
}

} // namespace

// The wait and the listener every test with a peer leans on: a wait that
// gave up too early, or never, or a listener that handed out a connection
// nobody made, would make the tests above them pass or fail for nothing.
#include "loopback_listener.h"
#include "vantor/platform/programs/tcp_client.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testsupport::LoopbackListener;
using testsupport::waitUntil;

TEST(WaitUntil, GivesUpOnlyOnceItsBoundHasPassed)
{
    int looks = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(waitUntil(100ms, [&] { return ++looks < 0; }));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 5s);
    EXPECT_GT(looks, 1) << "the condition is looked at again until the bound";
}

TEST(WaitUntil, SeesWhatAnotherThreadBringsAbout)
{
    std::atomic<bool> done{false};
    std::thread other([&] {
        std::this_thread::sleep_for(20ms);
        done = true;
    });
    EXPECT_TRUE(waitUntil(5s, [&] { return done.load(); }));
    other.join();
    EXPECT_TRUE(waitUntil(0ms, [] { return true; })) << "a condition that holds needs no time";
}

TEST(LoopbackListener, HandsOutOnlyTheConnectionsThatArrive)
{
    const LoopbackListener listener;
    ASSERT_TRUE(listener.listening());
    ASSERT_GT(listener.port(), 0);
    const auto start = Clock::now();
    EXPECT_FALSE(listener.accept(50ms).valid()) << "nobody connected";
    EXPECT_LT(Clock::now() - start, 5s);

    int error = 0;
    const auto client =
        vantor::platform::programs::connectLoopback(static_cast<std::uint16_t>(listener.port()), 5000, error);
    ASSERT_TRUE(client.valid()) << "error " << error;
    EXPECT_TRUE(listener.accept(5s).valid());
}

} // namespace

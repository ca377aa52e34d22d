// Transactions side by side: 16 threads, each on a connection of its own,
// write and read back registers of their own under the per-connection
// exchange lock, while a driver thread gives the simulator a fault every
// few milliseconds (silence, late, cut, split, foreign and surplus answers,
// exceptions, closed and reset connections) and another thread keeps
// asking to switch the setting. Checked: every thread ends, nothing crashes
// (ThreadSanitizer finds no race in the suite's TSan build), calls succeed
// between the faults, and no accepted answer ever carries another
// connection's registers.

#include "sim/plcsim.h"
#include "tests/support/fault_builders.h"
#include "tests/support/sim_fixture.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace testsupport;

#if defined(__SANITIZE_THREAD__)
constexpr double kSeconds = 3;
#else
constexpr double kSeconds = 5;
#endif

constexpr int kThreads = 16;
constexpr int kFirstRow = 140;
constexpr int kRegisters = 8;
// Every value a thread writes carries its mark in the high byte.
std::uint16_t markOf(int thread) { return static_cast<std::uint16_t>(0x8000 | thread << 8); }

plcsim::Fault someFault(std::mt19937& random)
{
    switch (random() % 10) {
    case 0: return faultOf(plcsim::FaultKind::Silent);
    case 1: return delayed(30);
    case 2: return truncatedTo(12);
    case 3: return splitAt({10}, 2);
    case 4: return faultOf(plcsim::FaultKind::WrongTid);
    case 5: return extraBytes(3);
    case 6: return exception(2);
    case 7: return faultOf(plcsim::FaultKind::Close);
    case 8: return faultOf(plcsim::FaultKind::Reset);
    default: return holdUntilNext();
    }
}

TEST(ParallelExchange, SixteenConnectionsSideBySideUnderFaults)
{
    plcsim::Options options;
    options.recordRequests = false;
    plcsim::Server server(options);
    ASSERT_TRUE(server.start());
    for (int t = 0; t < kThreads; ++t)
        ASSERT_EQ(mbtcpConnect(kFirstRow + t, server.port(), loopback()), 1);
    ASSERT_EQ(mbtcpSetExchangeLock(1), 1);

    const auto end = Clock::now() + std::chrono::duration<double>(kSeconds);
    std::atomic<long> reads{0}, accepted{0}, foreign{0}, switches{0};
    std::atomic<bool> running{true};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t)
        callers.emplace_back([&, t] {
            const int row = kFirstRow + t;
            const int area = 100 * t;
            for (unsigned k = 0; Clock::now() < end; ++k) {
                unsigned short words[kRegisters];
                for (int r = 0; r < kRegisters; ++r)
                    words[r] = static_cast<unsigned short>(markOf(t) | ((k + r) & 0xFF));
                unsigned char answer[64];
                int received = 0;
                mbtcpfcn16(row, 1, area, kRegisters, words, answer, &received);
                ++reads;
                if (mbtcpfcn03(row, 1, area, kRegisters, answer, &received) != 1)
                    continue;
                ++accepted;
                for (int r = 0; r < kRegisters; ++r) {
                    const std::uint16_t value = static_cast<std::uint16_t>(answer[9 + 2 * r] << 8 | answer[10 + 2 * r]);
                    // 0: not written yet (the first write failed)
                    if (value != 0 && (value & 0xFF00) != markOf(t))
                        ++foreign;
                }
            }
        });
    std::thread faults([&] {
        std::mt19937 random(2718);
        while (running) {
            server.faultNext(1, someFault(random));
            std::this_thread::sleep_for(std::chrono::milliseconds(3 + random() % 20));
        }
    });
    std::thread switcher([&] {
        for (int k = 1; running; ++k) {
            // Mostly side by side; now and then the library-wide lock.
            switches += mbtcpSetExchangeLock(k % 4 == 0 ? 0 : 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
    });
    for (std::thread& c : callers)
        c.join();
    running = false;
    faults.join();
    switcher.join();
    mbtcpSetExchangeLock(0);
    for (int t = 0; t < kThreads; ++t)
        mbtcpClose(kFirstRow + t);

    std::printf("%ld read-backs, %ld accepted, %ld switches of the setting taken\n", reads.load(), accepted.load(),
                switches.load());
    EXPECT_EQ(foreign, 0) << "an accepted answer carried another connection's registers";
    EXPECT_GT(accepted, reads / 4);
}

} // namespace

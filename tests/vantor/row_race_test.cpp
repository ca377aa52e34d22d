// Calls that share a row from several threads: each keeps its own request
// and answer lengths, and the setters never race with a reconnect. Run under
// ThreadSanitizer too, which sees the races these used to have.

#include "tests/support/sim_fixture.h"
#include "tests/support/wait.h"
#include "vantor/core/connection_table.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

using namespace std::chrono_literals;

class RowRaceTest : public testsupport::SimTest {};

TEST_F(RowRaceTest, ABuilderOnTheSameRowNeverChangesTheLengthsOfARunningCall)
{
    constexpr int kRow = 3;
    ASSERT_EQ(connect(kRow), 1);
    std::atomic<bool> stop{false};
    std::thread builder([&] {
        std::uint8_t frame[16];
        while (!stop)
            WriteFilterOfRead(kRow, 1, 3, frame, 0, 1);
    });
    int wrong = 0;
    for (int i = 0; i < 2000; ++i) {
        std::uint8_t answer[64];
        int received = 0;
        const int result = mbtcpfcn03(kRow, 1, 0, 10, answer, &received);
        wrong += result != 1 || received != 29 ? 1 : 0;
    }
    stop = true;
    builder.join();
    EXPECT_EQ(wrong, 0) << "a read of ten registers must expect 29 bytes, whatever another thread builds";
}

TEST_F(RowRaceTest, SettersAndAReconnectOfTheSameRowTakeTurns)
{
    constexpr int kRow = 4;
    ASSERT_EQ(mbtcpSetDelay(kRow, 20000), 1);
    ASSERT_EQ(connect(kRow), 1);
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (int i = 0; !stop; ++i) {
            mbtcpSetDelay(kRow, 20000 + i % 2);
            mbtcpSetTimeout(kRow, 200 + i % 2);
        }
    });
    int failed = 0;
    for (int i = 0; i < 100; ++i) {
        mbtcpClose(kRow);
        std::uint8_t answer[64];
        int received = 0;
        failed += mbtcpfcn03(kRow, 1, 0, 1, answer, &received) == 1 ? 0 : 1;
    }
    stop = true;
    setter.join();
    EXPECT_EQ(failed, 0) << "every call reconnects its closed row";
    EXPECT_EQ(vantor::core::sock[kRow].receiveWaitMs, 20);
}

TEST_F(RowRaceTest, BatchAndMotionCallsTakeTurnsWithTheOtherCallsOfTheirRow)
{
    constexpr int kRow = 5;
    ASSERT_EQ(mbtcpSetDelay(kRow, 20000), 1);
    ASSERT_EQ(connect(kRow), 1);
    mbtcpClose(kRow);
    // The batch and function-code threads find the row closed at first: one
    // of them opens it. The motion command does not reconnect, so its thread
    // starts once the row is open. Each call keeps its own lengths from its
    // frame to its answer.
    std::atomic<int> failed{0};
    auto repeat = [&](auto call, bool needsOpenRow = false) {
        return std::thread([&failed, call, needsOpenRow] {
            if (needsOpenRow && !testsupport::waitUntil(2s, [] { return vantor::core::sock[kRow].open.load(); })) {
                ++failed;
                return;
            }
            for (int i = 0; i < 200; ++i)
                failed += call() == 1 ? 0 : 1;
        });
    };
    std::thread threads[] = {
        repeat([] {
            unsigned short addresses[] = {1, 2, 100, 101, 102};
            int answer[8];
            return BatchSetReadRegCfg(kRow, 2, 3, addresses, answer); // 21 bytes
        }),
        repeat(
            [] {
                int values[] = {1, 2};
                unsigned short addresses[] = {200, 300};
                return WriteMotionCmd(values, addresses, 2, 7, kRow); // 11 bytes
            },
            true),
        repeat([] {
            std::uint8_t answer[64];
            int received = 0;
            return mbtcpfcn03(kRow, 1, 0, 10, answer, &received); // 29 bytes
        }),
    };
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(server.acceptedConnections(), 2) << "the closed row was opened once";
}

} // namespace

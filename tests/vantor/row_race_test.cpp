// Calls that share a row from several threads: each keeps its own request
// and answer lengths, and the setters never race with a reconnect. Run under
// ThreadSanitizer too, which sees the races these used to have.

#include "tests/support/sim_fixture.h"
#include "vantor/core/connection_table.h"

#include <atomic>
#include <thread>

namespace {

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

} // namespace

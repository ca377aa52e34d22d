// The link calls and the one process-wide link flag: clear when the library
// is loaded, set by every Init_ETH whatever its outcome, cleared by Exit_ETH
// on any connection.
#include "sim_link.h"
#include "tests/support/sim_fixture.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

using merrow_test::kReceiveDelay;
using merrow_test::LoopbackAddress;

// Connection numbers of this program; each test closes the ones it opens.
constexpr int kFirst = 1;
constexpr int kSecond = 2;
constexpr int kDeadRow = 3;
constexpr int kUnused = 40;
// One each for the ports that would wrap onto the simulator's, so that no
// such connect is refused merely because an earlier one opened the row.
constexpr int kWrapRows[] = {4, 5, 6, 7};

class Link : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    void TearDown() override
    {
        for (int nport : {kFirst, kSecond, kDeadRow})
            Exit_ETH(nport);
        for (int nport : kWrapRows)
            Exit_ETH(nport);
    }

    int Open(int nport)
    {
        Set_ETH_Delay(kReceiveDelay, nport);
        return Init_ETH(LoopbackAddress(), nport, sim.port());
    }

    // 1 when a soft-element read on nport went through, 0 when refused; in
    // both cases the simulator's count tells whether a request was sent.
    int ReadOne(int nport)
    {
        std::uint16_t word = 0;
        return Vorn_Read_Soft_Elem(40, 0, 1, &word, nport);
    }

    plcsim::Server sim;
};

// The first test of a process of its own, so the flag is as loading left it.
TEST_F(Link, FlagIsClearAtLoadAndSetEvenByARefusedInit)
{
    // A connection opened through Vantor alone: Merrow still refuses it.
    ASSERT_EQ(mbtcpSetDelay(kFirst, kReceiveDelay), 1);
    ASSERT_EQ(mbtcpConnect(kFirst, sim.port(), static_cast<std::uint32_t>(LoopbackAddress())), 1);
    std::uint8_t bits[4] = {1, 0, 1, 1};
    EXPECT_EQ(ReadOne(kFirst), 0);
    EXPECT_EQ(Vorn_Write_Soft_Elem(35, 0, 4, bits, kFirst), 0);
    EXPECT_EQ(Zelt_Read_Soft_Elem(1, 0, 1, bits, kFirst), 0);
    EXPECT_EQ(bits[0], 1); // not packed
    EXPECT_EQ(sim.requestCount(), 0u);

    // Connection number 256 is refused before Vantor sees it, yet the flag is set.
    EXPECT_EQ(Init_ETH(LoopbackAddress(), 256, sim.port()), 0);
    EXPECT_EQ(ReadOne(kFirst), 1);
    EXPECT_EQ(sim.requestCount(), 1u);
    EXPECT_EQ(sim.acceptedConnections(), 1);
}

TEST_F(Link, ExitOnOneConnectionStopsEveryConnectionUntilTheNextInit)
{
    ASSERT_EQ(Open(kFirst), 1);
    ASSERT_EQ(Open(kSecond), 1);
    EXPECT_EQ(ReadOne(kSecond), 1);

    EXPECT_EQ(Exit_ETH(kFirst), 1);
    sim.clearRequests();
    std::uint16_t words[2] = {7, 8};
    EXPECT_EQ(ReadOne(kSecond), 0);
    EXPECT_EQ(Zelt_Write_Soft_Elem(1, 0, 2, words, kSecond), 0);
    EXPECT_EQ(sim.requestCount(), 0u);

    ASSERT_EQ(Open(kFirst), 1);
    EXPECT_EQ(ReadOne(kSecond), 1);
    EXPECT_EQ(ReadOne(kFirst), 1);
}

TEST_F(Link, FailedConnectOrRefusedPortStillSetsTheFlag)
{
    ASSERT_EQ(Open(kFirst), 1);
    Exit_ETH(kUnused); // clears the flag; kFirst stays open
    EXPECT_EQ(ReadOne(kFirst), 0);

    testsupport::RefusingPort refusing;
    EXPECT_EQ(Init_ETH(LoopbackAddress(), kDeadRow, refusing.port()), 0);
    EXPECT_EQ(ReadOne(kFirst), 1);

    Exit_ETH(kUnused);
    EXPECT_EQ(Init_ETH(LoopbackAddress(), kDeadRow, sim.port() + 65536), 0);
    EXPECT_EQ(ReadOne(kFirst), 1);
    EXPECT_EQ(sim.acceptedConnections(), 1);
}

TEST_F(Link, SecondInitOnAnOpenConnectionIsRefusedAndTheFirstKeepsWorking)
{
    ASSERT_EQ(Open(kFirst), 1);
    EXPECT_EQ(Init_ETH(LoopbackAddress(), kFirst, sim.port()), 0);
    EXPECT_EQ(ReadOne(kFirst), 1);
    EXPECT_EQ(sim.acceptedConnections(), 1);
}

TEST_F(Link, InitFromTextConnectsOrFailsLikeInit)
{
    Set_ETH_Delay(kReceiveDelay, kFirst);
    EXPECT_EQ(Init_ETH_String("127.0.0.1", kFirst, sim.port()), 1);
    EXPECT_EQ(ReadOne(kFirst), 1);

    // Unreadable text is the all-ones address: the connect fails.
    EXPECT_EQ(Init_ETH_String("no address", kSecond, sim.port()), 0);

    // No text at all: refused, the flag set all the same.
    Exit_ETH(kUnused);
    EXPECT_EQ(Init_ETH_String(nullptr, kDeadRow, sim.port()), 0);
    EXPECT_EQ(ReadOne(kFirst), 1);
}

// Connection numbers outside what Vantor's table can take never reach it,
// nor do TCP ports beyond 16 bits, which would wrap onto another port (here
// the simulator's).
TEST_F(Link, ConnectionNumbersAndPortsOutsideTheirRangesAreRefused)
{
    struct Case {
        const char* what;
        int result;
        int expected;
    };
    const int ip = LoopbackAddress();
    const Case cases[] = {
        {"Set_ETH_TimeOut -1", Set_ETH_TimeOut(500, -1), 0},
        {"Set_ETH_TimeOut 0", Set_ETH_TimeOut(500, 0), 1},
        {"Set_ETH_TimeOut 256, worker row 511", Set_ETH_TimeOut(500, 256), 1},
        {"Set_ETH_TimeOut 257, worker row 512", Set_ETH_TimeOut(500, 257), 0},
        {"Set_ETH_Delay -1", Set_ETH_Delay(20, -1), 0},
        {"Set_ETH_Delay 511", Set_ETH_Delay(20, 511), 1},
        {"Set_ETH_Delay 512", Set_ETH_Delay(20, 512), 0},
        {"Exit_ETH -1", Exit_ETH(-1), 0},
        {"Exit_ETH 511", Exit_ETH(511), 1},
        {"Exit_ETH 512", Exit_ETH(512), 0},
        {"Init_ETH -1", Init_ETH(ip, -1, sim.port()), 0},
        {"Init_ETH 256", Init_ETH(ip, 256, sim.port()), 0},
        {"Init_ETH port -1", Init_ETH(ip, kSecond, -1), 0},
        {"Init_ETH port 65536 above the simulator's", Init_ETH(ip, kWrapRows[0], sim.port() + 65536), 0},
        {"Init_ETH port 65536 below the simulator's", Init_ETH(ip, kWrapRows[1], sim.port() - 65536), 0},
        {"Init_ETH port INT_MIN above the simulator's", Init_ETH(ip, kWrapRows[2], INT_MIN + sim.port()), 0},
        {"Init_ETH_String port 65536 above the simulator's",
         Init_ETH_String("127.0.0.1", kWrapRows[3], sim.port() + 65536), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;

    // The simulator counts a connection once it has accepted it; after a read
    // on a connection opened now, every earlier connect would show.
    ASSERT_EQ(Open(kFirst), 1);
    EXPECT_EQ(ReadOne(kFirst), 1);
    EXPECT_EQ(sim.acceptedConnections(), 1);
}

TEST_F(Link, RefusedExitStillClearsTheFlag)
{
    ASSERT_EQ(Open(kFirst), 1);
    EXPECT_EQ(Exit_ETH(-1), 0);
    EXPECT_EQ(ReadOne(kFirst), 0);
    EXPECT_EQ(sim.requestCount(), 0u);
}

} // namespace

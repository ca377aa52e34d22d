// Opening, configuring and closing rows of the connection table.

#include "tests/support/api_log.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait.h"
#include "vantor/core/connection.h"
#include "vantor/core/connection_table.h"

#include "vantor/platform/programs/error_codes.h"
#include "vantor/platform/programs/process_resources.h"
#include "vantor/platform/programs/socket_inspection.h"
#include "vantor/platform/programs/tcp_client.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using testsupport::ApiLog;
using testsupport::loopback;
using testsupport::RefusingPort;
using vantor::core::bConnected;
using vantor::core::sock;
namespace programs = vantor::platform::programs;

namespace {

using namespace std::chrono_literals;

// Adds a read that serves as a probe: it tells whether a row can carry a transaction, whatever the
// registers hold.
class ConnectionTest : public testsupport::SimTest {
protected:
    int readTen(int row)
    {
        std::uint8_t answer[64] = {};
        int received = 0;
        return mbtcpfcn03(row, 1, 0, 10, answer, &received);
    }
};

TEST_F(ConnectionTest, ConnectsAndRefusesASecondConnectOnAnOpenRow)
{
    ApiLog log;
    ASSERT_EQ(connect(3), 1);
    EXPECT_EQ(bConnected, 1);
    // The socket number is kept to show that the refused second connect neither closed nor
    // replaced the open socket.
    int socket = sock[3].hSocket;
    EXPECT_NE(socket, -1);
    EXPECT_EQ(sock[3].nPort, server.port());
    EXPECT_EQ(sock[3].dwIP, loopback());
    EXPECT_EQ(mbtcpConnect(3, server.port(), loopback()), 0);
    EXPECT_EQ(sock[3].hSocket, socket) << "the open connection is left alone";
    EXPECT_EQ(readTen(3), 1);
    // A connect can succeed before the server's side has accepted it, so the count is waited for
    // instead of read once.
    EXPECT_TRUE(testsupport::waitUntil(2s, [&] { return server.acceptedConnections() == 1; }));
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(ConnectionTest, ConnectionNumbersOutsideTheCallersRangeAreRefusedWithALogEntry)
{
    const std::string rangeText = testsupport::asLogged("连接数超限，连接好不能超过大于等于255");
    // 510 is the highest number that connects, one below the table's last row 511. It is opened
    // first so that the final count of one connection shows that none of the refused numbers
    // reached the server.
    ASSERT_EQ(connect(510), 1);
    for (int number : {511, 512, -1, -100000}) {
        SCOPED_TRACE(number);
        ApiLog log;
        EXPECT_EQ(mbtcpConnect(number, server.port(), loopback()), 0);
        EXPECT_EQ(log.texts(), std::vector<std::string>{rangeText});
    }
    EXPECT_TRUE(testsupport::waitUntil(2s, [&] { return server.acceptedConnections() == 1; }));
}

// The last port is the running server's plus 65536. Cut to 16 bits it would reach that server and
// connect, so only a check of the full int can refuse it.
TEST_F(ConnectionTest, PortsOutsideTheProtocolsRangeAreRefusedUntouched)
{
    // 123395 is 57859 + 65536: cut to 16 bits it would reach another port.
    for (int port : {-1, 65536, 123395, server.port() + 65536}) {
        SCOPED_TRACE(port);
        ApiLog log;
        EXPECT_EQ(mbtcpConnect(8, port, loopback()), 0);
        EXPECT_EQ(sock[8].hSocket, -1);
        EXPECT_EQ(sock[8].nPort, 0) << "no attempt was made";
        EXPECT_TRUE(log.texts().empty());
    }
    EXPECT_EQ(server.acceptedConnections(), 0);
}

TEST_F(ConnectionTest, ARefusingServerCostsFiveAttemptsEachLogged)
{
    RefusingPort refusing;
    ApiLog log;
    // Set by hand, so that the 0 at the end shows that a failed connect clears the flag.
    bConnected = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mbtcpConnect(5, refusing.port(), loopback()), 0);
    // Five attempts have four pauses between them, hence 400 ms and not 500.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400)) << "100 ms between attempts";
    std::vector<std::string> texts = log.texts();
    // Each attempt leaves two entries, first the close and then the failure. The same code appears
    // in decimal in one and in hex in the other: 10061 on Windows reads 274D in the second.
    ASSERT_EQ(texts.size(), 10u);
    const int refused = programs::errorCodes().connectionRefused;
    char refusedHex[16];
    std::snprintf(refusedHex, sizeof refusedHex, "%X", refused);
    for (std::size_t i = 0; i < texts.size(); i += 2) {
        EXPECT_EQ(texts[i], "mbtcpClose = " + std::to_string(refused));
        EXPECT_EQ(texts[i + 1], std::string("Connect Failed, GetLastError = ") + refusedHex)
            << "the system's refused code in upper-case hex";
    }
    EXPECT_EQ(sock[5].hSocket, -1);
    EXPECT_EQ(sock[5].nPort, refusing.port()) << "the row keeps the attempt's port and address";
    EXPECT_EQ(sock[5].dwIP, loopback());
    EXPECT_EQ(bConnected, 0);
}

TEST_F(ConnectionTest, AnAddressThatIsNoAddressBecomesAllOnesAndFails)
{
    EXPECT_EQ(mbtcpConnectString(6, server.port(), "not an address"), 0);
    // All ones is also what a null text is turned into, as the next call's failure shows; neither
    // stops a later connect with a proper address on the same row.
    EXPECT_EQ(sock[6].dwIP, 0xFFFFFFFFu);
    EXPECT_EQ(mbtcpConnectString(6, server.port(), nullptr), 0);
    closeAtEnd(6);
    ASSERT_EQ(mbtcpConnectString(6, server.port(), "127.0.0.1"), 1);
    EXPECT_EQ(readTen(6), 1);
}

TEST_F(ConnectionTest, ASlowAnswerLeavesNoSystemErrorForTheNextClose)
{
    ASSERT_EQ(connect(9), 1);
    // Later than the first waits for it: they time out before it comes.
    plcsim::Fault slow;
    slow.kind = plcsim::FaultKind::Delay;
    slow.pauseMs = 80;
    // The fault covers one answer only. The read still succeeds because the library goes on
    // waiting after its first receives have timed out.
    server.faultNext(1, slow);
    EXPECT_EQ(readTen(9), 1);
    ApiLog log;
    EXPECT_EQ(mbtcpClose(9), 1);
    // The close logs the last system error. Without a reset after the successful read, the code of
    // the timed-out receives would show up here in place of 0.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"mbtcpClose = 0"});
}

TEST_F(ConnectionTest, CloseOfANeverOpenedRowLogsClearsTheFlagAndSucceeds)
{
    // An open connection sets the flag to 1, so that closing row 300, which has nothing to do with
    // it, can be seen to clear it.
    ASSERT_EQ(connect(7), 1);
    ApiLog log;
    EXPECT_EQ(mbtcpClose(300), 1);
    EXPECT_EQ(bConnected, 0);
    std::vector<std::string> texts = log.texts();
    ASSERT_EQ(texts.size(), 1u);
    // Only the shape is checked, as the number is whatever system error was current at the time.
    EXPECT_TRUE(testsupport::matchShape(texts[0], "mbtcpClose = {int}")) << texts[0];
    EXPECT_EQ(mbtcpClose(512), 0);
    EXPECT_EQ(mbtcpClose(-1), 0);
}

TEST_F(ConnectionTest, TheConnectedFlagFollowsTheLastEventOfTheWholeLibrary)
{
    ASSERT_EQ(connect(8), 1);
    ASSERT_EQ(connect(9), 1);
    EXPECT_EQ(bConnected, 1);
    mbtcpClose(8);
    EXPECT_EQ(bConnected, 0) << "one close clears it although row 9 stays open";
    EXPECT_EQ(readTen(9), 1);
    EXPECT_EQ(readTen(8), 1) << "a function-code call reconnects the closed row";
    EXPECT_EQ(bConnected, 1);
}

TEST_F(ConnectionTest, SettersReachTheirRowsAndTakeEffectAtTheNextConnect)
{
    EXPECT_EQ(mbtcpSetTimeout(3, 500), 1);
    EXPECT_EQ(sock[3].nTimeout, 500);
    // A send time-out is also stored in the row 255 further on, here 3 + 255 = 258. The delay is
    // not: row 258 keeps its 0.
    EXPECT_EQ(sock[258].nTimeout, 500);
    EXPECT_EQ(mbtcpSetDelay(3, 3000), 1);
    EXPECT_EQ(sock[3].nDelay, 3000);
    EXPECT_EQ(sock[258].nDelay, 0);
    ASSERT_EQ(connect(3), 1);
    EXPECT_EQ(programs::sendTimeoutMs(sock[3].hSocket), 500);
    // The delay is divided by 1000 when the row connects, so 3000 becomes a wait of 3 ms. The
    // later 9000 changes the row's setting but not this value.
    EXPECT_EQ(sock[3].receiveWaitMs, 3);
    EXPECT_GE(programs::receiveTimeoutMs(sock[3].hSocket), 3) << "the kernel rounds it up to its tick";
    mbtcpSetTimeout(3, 900);
    mbtcpSetDelay(3, 9000);
    EXPECT_EQ(programs::sendTimeoutMs(sock[3].hSocket), 500) << "an open socket keeps its time-outs";
    EXPECT_EQ(sock[3].receiveWaitMs, 3);
    // The table belongs to the whole process and outlives the test, so the defaults are put back
    // for tests that use the row afterwards.
    mbtcpSetTimeout(3, vantor::core::kDefaultSendTimeoutMs);
    mbtcpSetDelay(3, 0);
}

// Settings that would make a socket wait for ever are raised to a bound, and
// the connect hands the socket over in blocking mode, so that the first read
// of an answer waits on the receive time-out instead of returning at once.
TEST_F(ConnectionTest, AConnectedSocketBlocksAndNeverWaitsWithoutBound)
{
    // A delay of 999 divides to 0 and one of -1000 to -1; both must end up as a positive wait. The
    // same goes for send time-outs of 0 and below.
    struct Case {
        const char* name;
        int nTimeout;
        int nDelay;
    } cases[] = {
        {"defaults", vantor::core::kDefaultSendTimeoutMs, 0},
        {"send time-out 0", 0, 0},
        {"negative send time-out", -5, 0},
        {"receive wait below a millisecond", 200, 999},
        {"negative receive wait", 200, -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mbtcpSetTimeout(6, c.nTimeout);
        mbtcpSetDelay(6, c.nDelay);
        ASSERT_EQ(connect(6), 1);
        const int socket = sock[6].hSocket;
        EXPECT_GT(programs::sendTimeoutMs(socket), 0) << "0 is no time-out at all";
        EXPECT_GT(programs::receiveTimeoutMs(socket), 0) << "0 is no time-out at all";
        EXPECT_EQ(programs::socketMode(socket), programs::SocketMode::Blocking)
            << "left non-blocking after the connect";
        EXPECT_EQ(readTen(6), 1);
        // Without this close the next case's connect would be refused, since an open row takes no
        // second one.
        mbtcpClose(6);
    }
    mbtcpSetTimeout(6, vantor::core::kDefaultSendTimeoutMs);
    mbtcpSetDelay(6, 0);
}

TEST(ConnectionSetters, NumbersOutsideTheTableAreRefused)
{
    // The time-out setter also writes row number + 255, so 256 is its highest number: 257 would
    // need row 512. The delay setter writes one row and goes up to 511.
    EXPECT_EQ(mbtcpSetTimeout(256, 200), 1) << "its worker row 511 is the table's last";
    EXPECT_EQ(mbtcpSetTimeout(257, 200), 0);
    EXPECT_EQ(mbtcpSetTimeout(-1, 200), 0);
    EXPECT_EQ(mbtcpSetDelay(511, 0), 1);
    EXPECT_EQ(mbtcpSetDelay(512, 0), 0);
    EXPECT_EQ(mbtcpSetDelay(-1, 0), 0);
}

TEST(ReceiveWait, IsAThousandthOfTheDelaySettingAndNeverBelowOneMillisecond)
{
    // The division drops the fraction, so 1500 gives 1, and 999 gives 0, which is raised to 1.
    // Negative settings end at 1 as well.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {999, 1}, {1500, 1}, {3000, 3}, {250000, 250}, {-5000, 1}};
    for (auto [delay, wait] : cases)
        EXPECT_EQ(vantor::core::receiveWaitFor(delay), wait) << "nDelay " << delay;
}

TEST(ConnectWait, AServerThatNeverCompletesTheHandshakeFailsTheAttemptAfterOneSecond)
{
    // A listener whose backlog is full drops further handshakes on the floor.
    const testsupport::LoopbackListener listener(0);
    ASSERT_TRUE(listener.listening());
    const int port = listener.port();
    std::vector<programs::Socket> fillers;
    // These connects are started and not waited for; they take up the places in the listener's
    // queue, so that the attempt under test gets no answer at all.
    for (int i = 0; i < 4; ++i)
        fillers.push_back(programs::beginConnectLoopback(static_cast<std::uint16_t>(port)));
    std::this_thread::sleep_for(100ms);
    // ConnectWithTimeout works on a socket that is already in the row, so InitSocket has to come
    // first.
    ASSERT_EQ(vantor::core::InitSocket(20), 1);
    auto start = std::chrono::steady_clock::now();
    int result = vantor::core::ConnectWithTimeout(port, loopback(), 20);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sock[20].hSocket, -1);
    // The lower bound leaves some slack for timer ticks. The upper one shows that this function
    // makes a single attempt and does not repeat it.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 2.0);
}

// Out of descriptors, no socket can be made: the attempt ends at once,
// without the further attempts that a failed connect gets.
void connectWithoutDescriptors()
{
    programs::useUpOpenHandles(64);
    const auto start = std::chrono::steady_clock::now();
    const int result = mbtcpConnect(7, 1502, loopback());
    const bool quick = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300);
    // Ends the process at once, without destructors or exit handlers that might need a handle.
    // Status 0 stands for all three conditions; five attempts with their pauses would take at
    // least 400 ms and miss the 300 ms limit.
    std::_Exit(result == 0 && sock[7].hSocket == -1 && quick ? 0 : 1);
}

TEST(InitSocketDeathTest, ASocketThatCannotBeMadeIsReportedAndEndsTheConnect)
{
    if (!programs::openHandlesCanBeLimited())
        GTEST_SKIP() << "this system has no limit of open handles a process could run out of";
    // In this style the child process runs the test program afresh instead of going on from a
    // fork, so threads left by other tests do no harm. Using up the handles also stays confined to
    // that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is matched against what the child writes to its standard error, so the failure has
    // to be reported there.
    EXPECT_EXIT(connectWithoutDescriptors(), ::testing::ExitedWithCode(0), "InitSocket Fail");
}

} // namespace

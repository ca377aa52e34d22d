// mbtcpfcn01 ... mbtcpfcn16 end to end: the bytes each sends, what it hands
// back, what it does to the simulator's memory, and what it refuses.

#include "tests/support/api_log.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait.h"
#include "vantor/core/connection_table.h"

#include <array>
#include <atomic>
#include <functional>
#include <thread>

using testsupport::ApiLog;
using testsupport::lastRequest;
using vantor::core::sock;

namespace {

using namespace std::chrono_literals;

using Bytes = std::vector<std::uint8_t>;

// Runs the calls against the simulator and judges each from both ends: the result, answer and
// length the caller gets, and the requests, memory and accepted connections the server records.
// One table pairs calls with their expected frames and one loop runs it; the later tests cover the
// size limits, refused arguments and the automatic connect of a row that is not open. Every test
// starts with row 21 connected, and its calls mostly share one answer buffer and length. The rows
// themselves live in the sock table outside the fixture, so a test that writes to a row directly
// has to undo it.
class FunctionCodeTest : public testsupport::SimTest {
protected:
    // Has to equal n in callCases: the cases run on row n, while the frame test reads sock[kRow].
    static constexpr int kRow = 21;
    void SetUp() override
    {
        SimTest::SetUp();
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can count on an
        // open row.
        ASSERT_EQ(connect(kRow), 1);
    }
    std::array<std::uint8_t, 512> answer{};
    int received = -1;
};

struct CallCase {
    const char* name;
    // May be null, as may memoryAfter; the loop checks first, because calling an empty
    // std::function throws.
    std::function<void(plcsim::Server&)> prepare;
    std::function<int(std::uint8_t*, int*)> call;
    // The two bytes left out are the transaction id, which the table cannot fix; the loop compares
    // it with the answer's id instead.
    Bytes request; // from byte 2 on
    // The seven header bytes are left out, so an entry of 4 bytes stands for a received length of
    // 11.
    Bytes answer;  // from byte 7 on
    std::function<bool(const plcsim::Server&)> memoryAfter;
};

unsigned short g_coilBytes[] = {0x0235, 0}; // in memory: 0x35, 0x02
unsigned short g_words[] = {0x1234, 0xFFFF, 0};

const std::vector<CallCase>& callCases()
{
    constexpr int n = 21;
    static const std::vector<CallCase> cases = {
        {"read coils",
         [](plcsim::Server& s) {
             // Read from 10 on, these coils are offsets 0, 2 and 9: bits 0 and 2 make the first
             // data byte 0x05, and bit 1 makes the second 0x02.
             s.setCoil(10, true);
             s.setCoil(12, true);
             s.setCoil(19, true);
         },
         [](std::uint8_t* a, int* r) { return mbtcpfcn01(n, 1, 10, 10, a, r); },
         {0, 0, 0, 6, 1, 1, 0, 10, 0, 10},
         {1, 2, 0x05, 0x02},
         nullptr},
        {"read discrete inputs",
         [](plcsim::Server& s) { s.setDiscreteInput(7, true); },
         [](std::uint8_t* a, int* r) { return mbtcpfcn02(n, 2, 0, 8, a, r); },
         {0, 0, 0, 6, 2, 2, 0, 0, 0, 8},
         {2, 1, 0x80},
         nullptr},
        {"read holding registers",
         [](plcsim::Server& s) {
             s.setHolding(100, 0xBEEF);
             s.setHolding(101, 7);
         },
         [](std::uint8_t* a, int* r) { return mbtcpfcn03(n, 255, 100, 2, a, r); },
         {0, 0, 0, 6, 0xFF, 3, 0, 0x64, 0, 2},
         {3, 4, 0xBE, 0xEF, 0, 7},
         nullptr},
        {"read input registers",
         [](plcsim::Server& s) { s.setInput(65535, 0x0102); },
         [](std::uint8_t* a, int* r) { return mbtcpfcn04(n, 1, 65535, 1, a, r); },
         {0, 0, 0, 6, 1, 4, 0xFF, 0xFF, 0, 1},
         {4, 2, 1, 2},
         nullptr},
        {"coil on, quantity ignored",
         nullptr,
         [](std::uint8_t* a, int* r) { return mbtcpfcn05(n, 1, 99, 12345, 7, a, r); },
         {0, 0, 0, 6, 1, 5, 0, 99, 0xFF, 0},
         {5, 0, 99, 0xFF, 0},
         [](const plcsim::Server& s) { return s.coil(99); }},
        {"coil off",
         [](plcsim::Server& s) { s.setCoil(98, true); },
         [](std::uint8_t* a, int* r) { return mbtcpfcn05(n, 1, 98, 1, 0, a, r); },
         {0, 0, 0, 6, 1, 5, 0, 98, 0, 0},
         {5, 0, 98, 0, 0},
         [](const plcsim::Server& s) { return !s.coil(98); }},
        {"register -1",
         nullptr,
         [](std::uint8_t* a, int* r) { return mbtcpfcn06(n, 1, 300, 0, -1, a, r); },
         {0, 0, 0, 6, 1, 6, 0x01, 0x2C, 0xFF, 0xFF},
         {6, 0x01, 0x2C, 0xFF, 0xFF},
         [](const plcsim::Server& s) { return s.holding(300) == 0xFFFF; }},
        {"coils in memory order",
         nullptr,
         [](std::uint8_t* a, int* r) { return mbtcpfcn15(n, 1, 16, 10, g_coilBytes, a, r); },
         {0, 0, 0, 9, 1, 15, 0, 16, 0, 10, 2, 0x35, 0x02},
         {15, 0, 16, 0, 10},
         [](const plcsim::Server& s) {
             // Taken lowest bit first, 0x35 gives 1 0 1 0 1 1 0 0 and 0x02 gives 0 1. The first
             // case left coil 19 on, so the 0 at i = 3 also shows that a write clears.
             bool expected[10] = {1, 0, 1, 0, 1, 1, 0, 0, 0, 1};
             for (int i = 0; i < 10; ++i)
                 if (s.coil(static_cast<std::uint16_t>(16 + i)) != expected[i])
                     return false;
             // Coil 26 is the first one past the ten written and has to stay off.
             return !s.coil(26);
         }},
        {"registers high byte first",
         nullptr,
         [](std::uint8_t* a, int* r) { return mbtcpfcn16(n, 1, 500, 2, g_words, a, r); },
         {0, 0, 0, 11, 1, 16, 0x01, 0xF4, 0, 2, 4, 0x12, 0x34, 0xFF, 0xFF},
         {16, 0x01, 0xF4, 0, 2},
         [](const plcsim::Server& s) { return s.holding(500) == 0x1234 && s.holding(501) == 0xFFFF; }},
    };
    return cases;
}

TEST_F(FunctionCodeTest, EachCallSendsItsFrameAndHandsBackTheWholeAnswer)
{
    // The cases run in order on one server whose memory carries over, so a new case must not rely
    // on addresses an earlier one has set.
    for (const CallCase& c : callCases()) {
        SCOPED_TRACE(c.name);
        if (c.prepare)
            c.prepare(server);
        // Wiped before each call, so that the previous case's answer cannot pass for this one's.
        answer.fill(0);
        received = -1;
        int before = static_cast<int>(server.requestCount());
        ASSERT_EQ(c.call(answer.data(), &received), 1);
        // Exactly one more request means that nothing was sent twice and that lastRequest gives
        // this call's frame.
        ASSERT_EQ(static_cast<int>(server.requestCount()), before + 1);
        Bytes sent = lastRequest(server);
        // Fatal on a mismatch, since the iterators below would run past the end of a request
        // shorter than two bytes.
        ASSERT_EQ(sent.size(), c.request.size() + 2);
        EXPECT_EQ(Bytes(sent.begin() + 2, sent.end()), c.request);
        EXPECT_EQ(received, static_cast<int>(7 + c.answer.size()));
        EXPECT_EQ(sock[kRow].wReadLeg, received);
        EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 2), Bytes(sent.begin(), sent.begin() + 2));
        EXPECT_EQ(Bytes(answer.begin() + 7, answer.begin() + received), c.answer);
        if (c.memoryAfter) {
            EXPECT_TRUE(c.memoryAfter(server));
        }
    }
}

TEST_F(FunctionCodeTest, LargestWritesThatFitTheRequestBufferGoOutLargerOnesAreRefused)
{
    std::vector<unsigned short> data(2048, 0x5555);
    EXPECT_EQ(mbtcpfcn16(kRow, 1, 0, 123, data.data(), answer.data(), &received), 1);
    // 13 bytes come before the data: 7 of header, 1 function code, 2 address, 2 quantity and 1
    // byte count. 123 registers add 246.
    EXPECT_EQ(lastRequest(server).size(), 13u + 246);
    // Past the protocol's limits the simulator answers an exception, but the
    // request is still framed and sent.
    EXPECT_EQ(mbtcpfcn16(kRow, 1, 0, 125, data.data(), answer.data(), &received), 0);
    // 13 + 125 * 2 = 263; one register more would make 265, which is refused below.
    EXPECT_EQ(lastRequest(server).size(), 263u);
    EXPECT_EQ(mbtcpfcn15(kRow, 1, 0, 2008, data.data(), answer.data(), &received), 0);
    // 2008 coils pack into 251 bytes, giving 264, the longest request sent here. The 2009th coil
    // needs another byte and is refused.
    EXPECT_EQ(lastRequest(server).size(), 264u);
    // No coils need no data.
    EXPECT_EQ(mbtcpfcn15(kRow, 1, 0, 0, nullptr, answer.data(), &received), 0);
    // The id is copied from the request itself, so only the rest is really compared. The length 7
    // counts unit, function code, address, quantity and a byte count of 0.
    EXPECT_EQ(lastRequest(server),
              Bytes({lastRequest(server)[0], lastRequest(server)[1], 0, 0, 0, 7, 1, 15, 0, 0, 0, 0, 0}));
    // Counted after the sends above: those exception answers also returned 0, so only an unchanged
    // count proves that a call was refused before sending.
    std::size_t sent = server.requestCount();
    struct {
        const char* name;
        std::function<int()> call;
    } refused[] = {
        {"126 registers", [&] { return mbtcpfcn16(kRow, 1, 0, 126, data.data(), answer.data(), &received); }},
        {"2009 coils", [&] { return mbtcpfcn15(kRow, 1, 0, 2009, data.data(), answer.data(), &received); }},
        {"negative quantity", [&] { return mbtcpfcn16(kRow, 1, 0, -1, data.data(), answer.data(), &received); }},
        {"null data", [&] { return mbtcpfcn16(kRow, 1, 0, 2, nullptr, answer.data(), &received); }},
        {"null receive buffer", [&] { return mbtcpfcn03(kRow, 1, 0, 2, nullptr, &received); }},
        {"null received length", [&] { return mbtcpfcn06(kRow, 1, 0, 0, 1, answer.data(), nullptr); }},
        {"coil read of nothing", [&] { return mbtcpfcn01(kRow, 1, 0, 0, answer.data(), &received); }},
        {"register read of nothing", [&] { return mbtcpfcn03(kRow, 1, 0, 0, answer.data(), &received); }},
        {"read quantity past its field", [&] { return mbtcpfcn01(kRow, 1, 0, 70000, answer.data(), &received); }},
        {"negative connection", [&] { return mbtcpfcn03(-1, 1, 0, 2, answer.data(), &received); }},
        {"connection past the table", [&] { return mbtcpfcn03(512, 1, 0, 2, answer.data(), &received); }},
    };
    for (auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.call(), 0);
    }
    EXPECT_EQ(server.requestCount(), sent);
}

TEST_F(FunctionCodeTest, AFailedAutomaticConnectReturnsAtOnceAndOnlyTheCoilWriteSaysSo)
{
    testsupport::RefusingPort refusing;
    const int row = 22;
    ASSERT_EQ(mbtcpConnect(row, refusing.port(), testsupport::loopback()), 0);
    // Marker values: a call that went on to send or receive after the failed connect would
    // overwrite them.
    sock[row].wSendLeg = 77;
    sock[row].wReadLeg = 78;
    {
        ApiLog log;
        EXPECT_EQ(mbtcpfcn03(row, 1, 0, 1, answer.data(), &received), 0);
        // Two texts for each of the five attempts; the read adds none of its own, while the coil
        // write below adds an eleventh.
        EXPECT_EQ(log.texts().size(), 10u) << "the connect's five failed attempts, nothing more";
    }
    {
        ApiLog log;
        EXPECT_EQ(mbtcpfcn05(row, 1, 0, 1, 1, answer.data(), &received), 0);
        std::vector<std::string> texts = log.texts();
        ASSERT_EQ(texts.size(), 11u);
        EXPECT_EQ(texts.back(), testsupport::asLogged("!mbtcpOpen退出"));
    }
    EXPECT_EQ(sock[row].wSendLeg, 77);
    EXPECT_EQ(sock[row].wReadLeg, 78);
}

// Row 511 belongs to no caller's connection (mbtcpConnect stops at 510): the
// automatic connect refuses it as mbtcpConnect does, whatever address the
// row holds, instead of opening it behind the range check's back.
TEST_F(FunctionCodeTest, TheAutomaticConnectRefusesTheLastRowAsAConnectWould)
{
    const int row = vantor::core::kConnectLimit;
    {
        // The row's address is set directly, under its lock, because mbtcpConnect would not accept
        // this row.
        std::lock_guard<std::mutex> rowLock(sock[row].csPort);
        sock[row].nPort = server.port();
        sock[row].dwIP = testsupport::loopback();
    }
    // A connect can return before the server has counted it; without this wait the final count of
    // 1 could be met too early or missed.
    ASSERT_TRUE(testsupport::waitUntil(2s, [&] { return server.acceptedConnections() == 1; })) << "the fixture's row";
    for (bool coilWrite : {false, true}) {
        SCOPED_TRACE(coilWrite);
        ApiLog log;
        const int result = coilWrite ? mbtcpfcn05(row, 1, 0, 1, 1, answer.data(), &received)
                                     : mbtcpfcn03(row, 1, 0, 1, answer.data(), &received);
        EXPECT_EQ(result, 0);
        std::vector<std::string> expected{testsupport::asLogged("连接数超限，连接好不能超过大于等于255")};
        if (coilWrite)
            expected.push_back(testsupport::asLogged("!mbtcpOpen退出"));
        EXPECT_EQ(log.texts(), expected);
    }
    EXPECT_EQ(sock[row].hSocket, -1);
    // A connection that must not happen cannot be waited for, so one opened by mistake gets a
    // moment to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.acceptedConnections(), 1);
    std::lock_guard<std::mutex> rowLock(sock[row].csPort);
    // Clears the address set above, so that the row does not keep pointing at this test's server.
    sock[row].nPort = 0;
    sock[row].dwIP = 0;
}

TEST_F(FunctionCodeTest, AClosedRowReconnectsToItsLastServer)
{
    mbtcpClose(kRow);
    EXPECT_EQ(mbtcpfcn06(kRow, 1, 7, 0, 42, answer.data(), &received), 1);
    EXPECT_EQ(server.holding(7), 42);
    // The fixture's connection and the automatic one make two.
    EXPECT_TRUE(testsupport::waitUntil(2s, [&] { return server.acceptedConnections() == 2; }));
}

TEST_F(FunctionCodeTest, ConcurrentCallsOnOneClosedRowOpenItOnce)
{
    mbtcpClose(kRow);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread has its own buffer and length, as the fixture's would be written by all
            // four at once. Ten registers need 7 + 2 + 20 = 29 bytes.
            std::uint8_t a[64];
            int r = 0;
            ok += mbtcpfcn03(kRow, 1, 0, 10, a, &r);
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(ok, 4);
    // Waits for two or more, then pauses so that a surplus connection can arrive before the exact
    // count is checked.
    EXPECT_TRUE(testsupport::waitUntil(2s, [&] { return server.acceptedConnections() >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.acceptedConnections(), 2);
}

} // namespace

// Every export given the connection numbers, counts, addresses and buffers
// that a careless host passes: each is refused or handled as the call's
// contract says, never a crash and never a byte outside the caller's
// buffers (the suite runs under AddressSanitizer in CI). Rows 255 to 257 are
// real rows (worker rows of connections 0 to 2, accepted by mbtcpConnect)
// and are connected to the simulator here, so that their calls succeed.

#include "tests/support/api_log.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait.h"
#include "vantor/worker/registry.h"

#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using testsupport::loopback;

namespace {

using namespace std::chrono_literals;

// The numbers fall into three groups the tests tell apart: 255 to 257 are rows the fixture has
// connected, 511 is the last row and stays closed unless a worker opens it, and the rest lie
// outside the table, 512 by just one.
constexpr int kBadNumbers[] = {-1, 255, 256, 257, 511, 512, INT_MAX, INT_MIN};
// Each value is outside 0 to 65535. Cut to their low 16 bits they become 0xFFFF, 0, 0xFFFF and 0,
// so a call that cuts before it checks would take them for ordinary numbers.
constexpr int kBadInts[] = {-1, 65536, INT_MAX, INT_MIN};

// Among kBadNumbers this differs from inTable at 511 alone: a row that exists but has no
// connection.
bool connectedHere(int n) { return n >= 255 && n <= 257; }
bool inTable(int n) { return n >= 0 && n < 512; }

class BadArguments : public testsupport::SimTest {
protected:
    void SetUp() override
    {
        // The simulator must be listening before the rows connect, since connect() takes the port
        // from it.
        SimTest::SetUp();
        for (int n : {255, 256, 257})
            ASSERT_EQ(connect(n), 1) << n;
        // Row 511 is not connected here, but worker 256 starts on it, and the one test whose calls
        // could open it must not leave it open for the next.
        closeAtEnd(511);
    }
    void TearDown() override
    {
        // The workers' data goes first, while their rows and the simulator are still there; the
        // base class then closes every row that was noted, the worker rows among them.
        vantor::worker::FreeAllApiExData();
        SimTest::TearDown();
    }
    // Large enough for the longest answer any accepted quantity can ask for.
    std::vector<unsigned char> answer = std::vector<unsigned char>(70000);
    int received = 0;
    // Both buffers are zeroed and longer than any frame or data block the accepted calls need, so
    // a refusal comes from the arguments under test and not from the buffers.
    unsigned char frame[300] = {};
    unsigned short words[300] = {};
};

// One export with every argument fixed but the connection number. The expected result is a
// function too, because one call may accept 511 while another needs a live connection.
struct NumberCase {
    const char* call;
    std::function<int(int)> run;
    std::function<int(int)> expected;
};

TEST_F(BadArguments, ConnectionNumbersOutsideARowOrTheCallersRangeAreRefused)
{
    auto* a = answer.data();
    int* r = &received;
    // For calls that exchange a request with the simulator: 1 on rows 255 to 257, 0 on the closed
    // row 511 and outside the table.
    const auto ifConnected = [](int n) { return connectedHere(n) ? 1 : 0; };
    // For calls that build a frame or store a setting: they need the row but no connection, so 511
    // gives 1 as well.
    const auto ifRow = [](int n) { return inTable(n) ? 1 : 0; };
    const NumberCase cases[] = {
        {"mbtcpfcn01", [&](int n) { return mbtcpfcn01(n, 1, 0, 8, a, r); }, ifConnected},
        {"mbtcpfcn02", [&](int n) { return mbtcpfcn02(n, 1, 0, 8, a, r); }, ifConnected},
        {"mbtcpfcn03", [&](int n) { return mbtcpfcn03(n, 1, 0, 2, a, r); }, ifConnected},
        {"mbtcpfcn04", [&](int n) { return mbtcpfcn04(n, 1, 0, 2, a, r); }, ifConnected},
        {"mbtcpfcn05", [&](int n) { return mbtcpfcn05(n, 1, 0, 1, 1, a, r); }, ifConnected},
        {"mbtcpfcn06", [&](int n) { return mbtcpfcn06(n, 1, 0, 1, 7, a, r); }, ifConnected},
        {"mbtcpfcn15", [&](int n) { return mbtcpfcn15(n, 1, 0, 9, words, a, r); }, ifConnected},
        {"mbtcpfcn16", [&](int n) { return mbtcpfcn16(n, 1, 0, 3, words, a, r); }, ifConnected},
        {"WriteFilterOfRead", [&](int n) { return WriteFilterOfRead(n, 1, 3, frame, 0, 2); }, ifRow},
        {"WriteFilterOfWrite", [&](int n) { return WriteFilterOfWrite(n, 1, 6, frame, 1, 0); }, ifRow},
        {"WriteFilterOfMutlWrite", [&](int n) { return WriteFilterOfMutlWrite(n, 1, 16, frame, words, 0, 3); }, ifRow},
        {"mbtcpSetDelay", [](int n) { return mbtcpSetDelay(n, 0); }, ifRow},
        // Also writes row n + 255, which exists for n up to 256 only.
        {"mbtcpSetTimeout", [](int n) { return mbtcpSetTimeout(n, 200); }, [](int n) { return n >= 0 && n <= 256; }},
        // The rows open here are open: a second connect is refused.
        {"mbtcpConnect", [&](int n) { return mbtcpConnect(n, server.port(), loopback()); }, [](int) { return 0; }},
        {"mbtcpConnectString", [&](int n) { return mbtcpConnectString(n, server.port(), "127.0.0.1"); },
         [](int) { return 0; }},
        // 511 is a row, but closed, and no connect may open it.
        {"BatchSetReadRegCfg", [&](int n) { return BatchSetReadRegCfg(n, 1, 1, words, reinterpret_cast<int*>(a)); },
         ifConnected},
        {"BatchReadReg", [&](int n) { return BatchReadReg(n, 17, reinterpret_cast<int*>(a)); }, ifConnected},
        {"WriteMotionCmd",
         [&](int n) {
             // WriteMotionCmd takes the connection number last, unlike its neighbours, and an
             // array of int values with an equally long array of addresses.
             int values[2] = {1, -1};
             return WriteMotionCmd(values, words, 2, 9, n);
         },
         ifConnected},
    };
    // All cases share the same three connections, so a call that broke one would show up as a
    // failure in the cases after it.
    for (const NumberCase& c : cases) {
        for (int n : kBadNumbers) {
            SCOPED_TRACE(std::string(c.call) + " on " + std::to_string(n));
            EXPECT_EQ(c.run(n), c.expected(n));
        }
    }
    // Close last: the rows it closes are the ones the calls above used.
    for (int n : kBadNumbers) {
        SCOPED_TRACE(n);
        // Closing asks for a row, not for a connection: 511 was never opened here and still gives
        // 1. TearDown can therefore close the same rows a second time.
        EXPECT_EQ(mbtcpClose(n), inTable(n) ? 1 : 0);
    }
}

// One call with all its arguments bound, so a single expected value is enough. The name is a
// std::string because the loops below build some names from the bad value.
struct ArgumentCase {
    std::string what;
    std::function<int()> run;
    int expected;
};

// The worker calls take 0 to 256, whose worker rows 255 to 511 are in the
// table: workers 255 and 256 start on rows 510 and 511, beside the caller's
// own rows 255 and 256, which the fixture opened for the image calls.
TEST_F(BadArguments, WorkerCallsRefuseNumbersWhoseWorkerRowIsOutsideTheTable)
{
    // StartApiExProcess opens the worker's row itself, past the fixture's connect(), so the row
    // has to be noted by hand: 255 + 255 = 510. Worker 256 uses 511, which SetUp has noted.
    closeAtEnd(510);
    // 257 is refused although its own row is connected: its worker row would be 257 + 255 = 512,
    // one past the table.
    const auto worker = [](int n) { return n == 255 || n == 256; };
    const int ip = static_cast<int>(loopback());
    for (int n : kBadNumbers) {
        SCOPED_TRACE(n);
        EXPECT_EQ(StartApiExProcess(n, server.port(), ip, 0), worker(n) ? 1 : 0);
        EXPECT_EQ(GetPlcDataFromLocalBuf(n) != nullptr, worker(n));
        EXPECT_EQ(GetPlcDataFromLocalBuf_Y(n) != nullptr, worker(n));
        // A null buffer with size 0 asks for the image's size and copies nothing: 1500 bytes for
        // mode 0, and 256 for the Y image below.
        EXPECT_EQ(CopyPlcDataFromLocalBuf(n, 0, nullptr, 0), worker(n) ? 30 * 50 : 0);
        EXPECT_EQ(CopyPlcDataFromLocalBuf(n, 1, nullptr, 0), worker(n) ? 2 * 128 : 0);
        // The three writes do not overlap: the word goes to register 1, the double word to
        // registers 2 and 3, and the coil has a table of its own. Register 1 thus still holds 2
        // when it is looked at below.
        EXPECT_EQ(SetWord(n, 1, 2), worker(n) ? 1 : 0);
        EXPECT_EQ(SetDoubleWord(n, 2, 3), worker(n) ? 1 : 0);
        EXPECT_EQ(SetCoilState(n, 3, 1), worker(n) ? 1 : 0);
        EXPECT_EQ(_SetAxisNum(5, n), worker(n) ? 1 : 0);
        // The error is looked at only after a refusal, and it is the one left by the last call
        // above, _SetAxisNum.
        if (!worker(n)) {
            EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT);
        }
    }
    // The calls return before the worker has necessarily written anything, so the simulator's
    // tables are polled instead of read once.
    EXPECT_TRUE(testsupport::waitUntil(2s, [&] { return server.holding(1) == 2 && server.coil(3); }))
        << "the workers that started carried out their writes";
}

TEST_F(BadArguments, WorkerCallsTakeAnyAddressValueAndModeAndRefuseBadSizesAndPorts)
{
    const int n = 255;
    closeAtEnd(510);
    const int ip = static_cast<int>(loopback());
    // None of these may leave worker 255 half started: the start with the real port that follows
    // has to succeed on the same number.
    for (int port : kBadInts) {
        SCOPED_TRACE(port);
        EXPECT_EQ(StartApiExProcess(n, port, ip, 0), 0) << "no such TCP port";
    }
    ASSERT_EQ(StartApiExProcess(n, server.port(), ip, 0), 1);
    const int size = CopyPlcDataFromLocalBuf(n, 0, nullptr, 0);
    ASSERT_EQ(size, 30 * 50);
    // Exactly the image's size: AddressSanitizer sees a byte written past it.
    std::vector<unsigned char> image(static_cast<std::size_t>(size));
    // A buffer that is too small gets nothing rather than a part: 1499 bytes are refused like 0.
    // Size 0 is a question for the size only when the buffer is null.
    for (int bytes : {-1, 0, size - 1, INT_MIN}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(CopyPlcDataFromLocalBuf(n, 0, image.data(), bytes), 0);
        EXPECT_EQ(mbtcpLastError(), VANTOR_E_ARGUMENT);
    }
    EXPECT_EQ(CopyPlcDataFromLocalBuf(n, 0, image.data(), size), size);
    // The size is what the caller has room for, not how much to copy: INT_MAX still yields 1500
    // bytes, and the vector ends there.
    EXPECT_EQ(CopyPlcDataFromLocalBuf(n, 0, image.data(), INT_MAX), size);
    std::vector<unsigned char> y(2 * 128);
    for (int bY : {1, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(bY);
        EXPECT_EQ(CopyPlcDataFromLocalBuf(n, bY, y.data(), static_cast<int>(y.size())), 2 * 128) << "any nonzero bY";
    }
    // The order of kBadInts matters for the checks after the loop. Register 1 first gets 1, the
    // high half of 65536 written at address 0, and then 0x8000 from INT_MIN, the last value.
    for (int bad : kBadInts) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(SetWord(n, bad, bad), 1) << "low 16 bits of each";
        EXPECT_EQ(SetDoubleWord(n, bad, bad), 1);
        EXPECT_EQ(SetCoilState(n, bad, bad), 1);
    }
    // 31 is the first count over the limit and 65535 the largest the argument's type can hold.
    for (unsigned short axes : {31, 65535}) {
        SCOPED_TRACE(axes);
        EXPECT_EQ(_SetAxisNum(axes, n), 0) << "over mode 0's 30";
    }
    EXPECT_EQ(_SetAxisNum(0, n), 1);
    // The last double word, INT_MIN at INT_MIN: address 0, its high half 0x8000 at 1.
    EXPECT_TRUE(testsupport::waitUntil(2s, [&] { return server.holding(1) == 0x8000; }));
    // This is read without a wait of its own because the writes to 0xFFFF were handed over before
    // the double word just waited for.
    EXPECT_EQ(server.holding(0xFFFF), 0xFFFF) << "address and value INT_MAX: 0xFFFF";
    // A mode without tables is stored; its worker reads and writes nothing.
    testsupport::RefusingPort nobody;
    // The port refuses every connect, so a result of 1 does not depend on the worker reaching a
    // peer. The same number is also started four times in a row, and each start is accepted.
    for (int mode : {-1, 2, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(StartApiExProcess(40, nobody.port(), ip, mode), 1);
    }
    closeAtEnd(40 + VANTOR_WORKER_ROW_OFFSET);
    // The image calls want the caller's own row open. With row 40 connected, the missing tables
    // are what is left to explain the null pointer and the 0.
    ASSERT_EQ(connect(40), 1);
    EXPECT_EQ(GetPlcDataFromLocalBuf(40), nullptr) << "no tables for such a mode";
    EXPECT_EQ(CopyPlcDataFromLocalBuf(40, 0, image.data(), size), 0);
}

TEST_F(BadArguments, BatchCallsRefuseCountsLengthsAndNullBuffersTheirFramesCannotHold)
{
    const int n = 255;
    std::vector<unsigned short> addresses(300, 100);
    std::vector<int> receive(128); // 512 bytes: the longest list answer
    int* r = receive.data();
    std::vector<int> values(62, 7);
    // The data of a definition's answer starts at byte 14, so 249 registers need 14 + 2 * 249 =
    // 512 bytes, exactly what the receive buffer holds, and 250 would need 514. Bits and registers
    // count together: 249 + 1 is refused too.
    std::vector<ArgumentCase> cases = {
        {"definition of 249 registers", [&] { return BatchSetReadRegCfg(n, 0, 249, addresses.data(), r); }, 1},
        {"definition of 250 registers", [&] { return BatchSetReadRegCfg(n, 0, 250, addresses.data(), r); }, 0},
        {"definition of 249 bits and a register", [&] { return BatchSetReadRegCfg(n, 249, 1, addresses.data(), r); },
         0},
        {"definition of nothing", [&] { return BatchSetReadRegCfg(n, 0, 0, nullptr, r); }, 1},
        {"definition with no addresses", [&] { return BatchSetReadRegCfg(n, 1, 1, nullptr, r); }, 0},
        {"definition with no receive buffer", [&] { return BatchSetReadRegCfg(n, 0, 1, addresses.data(), nullptr); },
         0},
        {"read with no receive buffer", [&] { return BatchReadReg(n, 14, nullptr); }, 0},
        {"read of 13 bytes", [&] { return BatchReadReg(n, 13, r); }, 0},
        {"read of 513 bytes", [&] { return BatchReadReg(n, 513, r); }, 0},
        {"motion command of 61 values", [&] { return WriteMotionCmd(values.data(), addresses.data(), 61, 1, n); }, 1},
        {"motion command of 62 values", [&] { return WriteMotionCmd(values.data(), addresses.data(), 62, 1, n); }, 0},
        {"motion command of 65535 values", [&] { return WriteMotionCmd(values.data(), addresses.data(), 65535, 1, n); },
         0},
        {"motion command of no values, no buffers", [&] { return WriteMotionCmd(nullptr, nullptr, 0, 1, n); }, 1},
        {"motion command with no values", [&] { return WriteMotionCmd(nullptr, addresses.data(), 1, 1, n); }, 0},
        {"motion command with no addresses", [&] { return WriteMotionCmd(values.data(), nullptr, 1, 1, n); }, 0},
    };
    for (int bad : kBadInts) {
        const std::string b = std::to_string(bad);
        // The value is captured by copy since the loop variable is gone by the time the cases run.
        cases.push_back(
            {"definition bit count " + b, [&, bad] { return BatchSetReadRegCfg(n, bad, 1, addresses.data(), r); }, 0});
        cases.push_back({"definition register count " + b,
                         [&, bad] { return BatchSetReadRegCfg(n, 0, bad, addresses.data(), r); }, 0});
        // Both counts are bad at once to catch a check of their sum alone: INT_MAX + INT_MAX wraps
        // to -2 in 32 bits, which is below any upper limit.
        cases.push_back({"definition of " + b + " and " + b,
                         [&, bad] { return BatchSetReadRegCfg(n, bad, bad, addresses.data(), r); }, 0});
        cases.push_back({"read length " + b, [&, bad] { return BatchReadReg(n, bad, r); }, 0});
    }
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.expected);
    }
    // Addresses travel as they are: 0xFFFF is a register like any other.
    server.setHolding(0xFFFF, 0x0102);
    unsigned short last[1] = {0xFFFF};
    ASSERT_EQ(BatchSetReadRegCfg(n, 0, 1, last, r), 1);
    // Registers travel high byte first, so 0x0102 puts 1 at byte 14 and 2 at byte 15. That makes
    // the answer 16 bytes long, the length the next read asks for.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(r)[14], 1);
    EXPECT_EQ(BatchReadReg(n, 16, r), 1) << "the connection survived every case";
}

TEST_F(BadArguments, CountsAddressesAndBuffersAreRefusedOrCutAsTheCallSays)
{
    const int n = 255;
    auto* a = answer.data();
    int* r = &received;
    // 2009 coils need 252 data bytes, as many as 126 registers. The builder writes into the
    // caller's frame and goes further, up to 127 registers: 128 would be 256 bytes, more than the
    // one-byte count can say. A null data pointer passes only where the quantity is 0.
    std::vector<ArgumentCase> cases = {
        {"read with no receive buffer", [&] { return mbtcpfcn03(n, 1, 0, 2, nullptr, r); }, 0},
        {"read with no received length", [&] { return mbtcpfcn03(n, 1, 0, 2, a, nullptr); }, 0},
        {"write with no receive buffer", [&] { return mbtcpfcn06(n, 1, 0, 1, 1, nullptr, r); }, 0},
        {"multiple write with no data", [&] { return mbtcpfcn16(n, 1, 0, 3, nullptr, a, r); }, 0},
        {"coil write with no data", [&] { return mbtcpfcn15(n, 1, 0, 9, nullptr, a, r); }, 0},
        {"coil write of 2009, past the request buffer", [&] { return mbtcpfcn15(n, 1, 0, 2009, words, a, r); }, 0},
        {"register write of 126, past the request buffer", [&] { return mbtcpfcn16(n, 1, 0, 126, words, a, r); }, 0},
        // Framed, and answered with the protocol's exception.
        {"register read of 126, past the protocol", [&] { return mbtcpfcn03(n, 1, 0, 126, a, r); }, 0},
        {"register write of nothing", [&] { return mbtcpfcn16(n, 1, 0, 0, words, a, r); }, 0},
        {"unknown function code framed as nothing", [&] { return WriteFilterOfRead(n, 1, 99, frame, 0, 1); }, 1},
        {"builder with no frame", [&] { return WriteFilterOfRead(n, 1, 3, nullptr, 0, 1); }, 0},
        {"multiple write builder with no data", [&] { return WriteFilterOfMutlWrite(n, 1, 16, frame, nullptr, 0, 3); },
         0},
        {"multiple write builder of nothing with no data",
         [&] { return WriteFilterOfMutlWrite(n, 1, 15, frame, nullptr, 0, 0); }, 1},
        {"register builder of 128, past the byte count",
         [&] { return WriteFilterOfMutlWrite(n, 1, 16, frame, words, 0, 128); }, 0},
        {"CheckData without a frame", [&] { return CheckData(nullptr, frame); }, 0},
        {"CheckData without the other frame", [&] { return CheckData(frame, nullptr); }, 0},
        {"connect to no address text", [&] { return mbtcpConnectString(40, server.port(), nullptr); }, 0},
    };
    // The quantity cases use small buffers of their own, so that AddressSanitizer sees a write
    // that follows the bad quantity. Quantities are refused, never cut, whereas addresses and
    // values are cut and accepted.
    for (int bad : kBadInts) {
        const std::string b = std::to_string(bad);
        cases.push_back({("read quantity " + b),
                         [=] {
                             unsigned char buffer[16];
                             int got = 0;
                             return mbtcpfcn01(n, 1, 0, bad, buffer, &got);
                         },
                         0});
        cases.push_back({("register read quantity " + b),
                         [=] {
                             unsigned char buffer[16];
                             int got = 0;
                             return mbtcpfcn03(n, 1, 0, bad, buffer, &got);
                         },
                         0});
        cases.push_back({("coil write quantity " + b),
                         [=] {
                             unsigned short data[4] = {};
                             unsigned char buffer[16];
                             int got = 0;
                             return mbtcpfcn15(n, 1, 0, bad, data, buffer, &got);
                         },
                         0});
        cases.push_back({("builder quantity " + b),
                         [=] {
                             unsigned char f[16];
                             return WriteFilterOfRead(n, 1, 3, f, 0, bad);
                         },
                         0});
        // Addresses and values travel as their low 16 bits.
        cases.push_back({("read address " + b), [&, bad] { return mbtcpfcn03(n, 1, bad, 1, a, r); }, 1});
        cases.push_back({("register write value " + b), [&, bad] { return mbtcpfcn06(n, 1, 9, 0, bad, a, r); }, 1});
        // The unit is a single byte in a Modbus TCP frame, so none of these values can travel
        // whole; the call still has to succeed.
        cases.push_back({("unit " + b), [&, bad] { return mbtcpfcn04(n, bad, 0, 1, a, r); }, 1});
    }
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.expected);
    }
    // Sent again so that it is the simulator's latest request. One register is asked for because
    // 0xFFFF is the last address, and a second would lie past the end.
    EXPECT_EQ(mbtcpfcn03(n, 1, -1, 1, a, r), 1);
    // The start address follows the 7-byte header and the function code, high byte first, at bytes
    // 8 and 9.
    EXPECT_EQ(testsupport::lastRequest(server)[8] << 8 | testsupport::lastRequest(server)[9], 0xFFFF);
    EXPECT_EQ(mbtcpfcn03(n, 1, 0, 2, a, r), 1) << "the connection survived every case";
}

TEST_F(BadArguments, PortsOutsideSixteenBitsAreRefusedWithoutAConnect)
{
    // Row 41 is free, so the refusal can come only from the port. Cut to 16 bits, -1 would turn
    // into port 65535 and 65536 into port 0.
    for (int port : kBadInts) {
        SCOPED_TRACE(port);
        EXPECT_EQ(mbtcpConnect(41, port, loopback()), 0);
        EXPECT_EQ(mbtcpConnectString(41, port, "127.0.0.1"), 0);
    }
    // The count is already 3, so the wait below would succeed at its first look. The pause gives a
    // connection made by mistake time to be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(testsupport::waitUntil(2s, [&] { return server.acceptedConnections() == 3; }))
        << "the fixture's rows only";
}

TEST_F(BadArguments, LogCallsTakeNullBuffersNegativeLengthsAndUnknownKinds)
{
    testsupport::ApiLog log;
    unsigned char bytes[4] = {1, 2, 3, 4};
    // These three calls come first because the checks at the end find their texts by position,
    // whatever the calls after them log.
    WriteMultiData(CString(L"none:"), nullptr, 1000);
    WriteMultiData(CString(L"negative:"), bytes, INT_MIN);
    WriteMultiData(CString(nullptr), bytes, 2);
    for (int kind : {0, 1, 2, 3, 4, -1, INT_MAX, INT_MIN}) {
        // Null buffers are paired with the largest lengths, and real buffers with negative ones on
        // the next line, so neither argument may be relied on without the other.
        WriteErrorInfo(static_cast<emErrorType>(kind), nullptr, INT_MAX, nullptr, INT_MAX, INT_MIN);
        WriteErrorInfo(static_cast<emErrorType>(kind), bytes, -1, bytes, -1, 0);
    }
    AppLogOut(CString(nullptr, 5));
    CString nowhere(L"");
    // An empty path names no file and a directory cannot be opened for writing, so both calls run
    // into a failed open and have to report 0.
    CString directory(L"/");
    CString text(L"x");
    EXPECT_EQ(FileWriteline(nowhere, text), 0);
    EXPECT_EQ(FileWriteline(directory, text), 0);
    const std::vector<std::string> texts = log.texts();
    ASSERT_FALSE(texts.empty());
    // With a null buffer or a negative length the prefix is logged alone. With two bytes and an
    // empty prefix, each byte is followed by a dash.
    EXPECT_EQ(texts[0], "none:");
    EXPECT_EQ(texts[1], "negative:");
    EXPECT_EQ(texts[2], "1-2-");
}

} // namespace

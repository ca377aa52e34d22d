// Every export given the connection numbers, counts, addresses and buffers
// that a careless host passes: each is refused or handled as the call's
// contract says, never a crash and never a byte outside the caller's
// buffers (the suite runs under AddressSanitizer in CI). Rows 255 to 257 are
// real rows (worker rows of connections 0 to 2, accepted by mbtcpConnect)
// and are connected to the simulator here, so that their calls succeed.

#include "tests/support/api_log.h"
#include "tests/support/sim_fixture.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

using testsupport::loopback;

namespace {

constexpr int kBadNumbers[] = {-1, 255, 256, 257, 511, 512, INT_MAX, INT_MIN};
constexpr int kBadInts[] = {-1, 65536, INT_MAX, INT_MIN};

bool connectedHere(int n) { return n >= 255 && n <= 257; }
bool inTable(int n) { return n >= 0 && n < 512; }

class BadArguments : public testsupport::SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        for (int n : {255, 256, 257})
            ASSERT_EQ(connect(n), 1) << n;
        closeAtEnd(511);
    }
    // Large enough for the longest answer any accepted quantity can ask for.
    std::vector<unsigned char> answer = std::vector<unsigned char>(70000);
    int received = 0;
    unsigned char frame[300] = {};
    unsigned short words[300] = {};
};

struct NumberCase {
    const char* call;
    std::function<int(int)> run;
    std::function<int(int)> expected;
};

TEST_F(BadArguments, ConnectionNumbersOutsideARowOrTheCallersRangeAreRefused)
{
    auto* a = answer.data();
    int* r = &received;
    const auto ifConnected = [](int n) { return connectedHere(n) ? 1 : 0; };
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
    };
    for (const NumberCase& c : cases) {
        for (int n : kBadNumbers) {
            SCOPED_TRACE(std::string(c.call) + " on " + std::to_string(n));
            EXPECT_EQ(c.run(n), c.expected(n));
        }
    }
    // Close last: the rows it closes are the ones the calls above used.
    for (int n : kBadNumbers) {
        SCOPED_TRACE(n);
        EXPECT_EQ(mbtcpClose(n), inTable(n) ? 1 : 0);
    }
}

struct ArgumentCase {
    std::string what;
    std::function<int()> run;
    int expected;
};

TEST_F(BadArguments, CountsAddressesAndBuffersAreRefusedOrCutAsTheCallSays)
{
    const int n = 255;
    auto* a = answer.data();
    int* r = &received;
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
        {"multiple write builder with no data", [&] { return WriteFilterOfMutlWrite(n, 1, 16, frame, nullptr, 0, 3); }, 0},
        {"multiple write builder of nothing with no data",
         [&] { return WriteFilterOfMutlWrite(n, 1, 15, frame, nullptr, 0, 0); }, 1},
        {"register builder of 128, past the byte count", [&] { return WriteFilterOfMutlWrite(n, 1, 16, frame, words, 0, 128); }, 0},
        {"CheckData without a frame", [&] { return CheckData(nullptr, frame); }, 0},
        {"CheckData without the other frame", [&] { return CheckData(frame, nullptr); }, 0},
        {"connect to no address text", [&] { return mbtcpConnectString(40, server.port(), nullptr); }, 0},
    };
    for (int bad : kBadInts) {
        const std::string b = std::to_string(bad);
        cases.push_back({("read quantity " + b), [=] {
                             unsigned char buffer[16];
                             int got = 0;
                             return mbtcpfcn01(n, 1, 0, bad, buffer, &got);
                         }, 0});
        cases.push_back({("register read quantity " + b), [=] {
                             unsigned char buffer[16];
                             int got = 0;
                             return mbtcpfcn03(n, 1, 0, bad, buffer, &got);
                         }, 0});
        cases.push_back({("coil write quantity " + b), [=] {
                             unsigned short data[4] = {};
                             unsigned char buffer[16];
                             int got = 0;
                             return mbtcpfcn15(n, 1, 0, bad, data, buffer, &got);
                         }, 0});
        cases.push_back({("builder quantity " + b), [=] {
                             unsigned char f[16];
                             return WriteFilterOfRead(n, 1, 3, f, 0, bad);
                         }, 0});
        // Addresses and values travel as their low 16 bits.
        cases.push_back({("read address " + b), [&, bad] { return mbtcpfcn03(n, 1, bad, 1, a, r); }, 1});
        cases.push_back({("register write value " + b), [&, bad] { return mbtcpfcn06(n, 1, 9, 0, bad, a, r); }, 1});
        cases.push_back({("unit " + b), [&, bad] { return mbtcpfcn04(n, bad, 0, 1, a, r); }, 1});
    }
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.expected);
    }
    EXPECT_EQ(mbtcpfcn03(n, 1, -1, 1, a, r), 1);
    EXPECT_EQ(testsupport::lastRequest(server)[8] << 8 | testsupport::lastRequest(server)[9], 0xFFFF);
    EXPECT_EQ(mbtcpfcn03(n, 1, 0, 2, a, r), 1) << "the connection survived every case";
}

TEST_F(BadArguments, PortsOutsideSixteenBitsAreRefusedWithoutAConnect)
{
    for (int port : kBadInts) {
        SCOPED_TRACE(port);
        EXPECT_EQ(mbtcpConnect(41, port, loopback()), 0);
        EXPECT_EQ(mbtcpConnectString(41, port, "127.0.0.1"), 0);
    }
    ::usleep(20'000);
    EXPECT_TRUE(testsupport::eventually([&] { return server.acceptedConnections() == 3; })) << "the fixture's rows only";
}

TEST_F(BadArguments, LogCallsTakeNullBuffersNegativeLengthsAndUnknownKinds)
{
    testsupport::ApiLog log;
    unsigned char bytes[4] = {1, 2, 3, 4};
    WriteMultiData(CString(L"none:"), nullptr, 1000);
    WriteMultiData(CString(L"negative:"), bytes, INT_MIN);
    WriteMultiData(CString(nullptr), bytes, 2);
    for (int kind : {0, 1, 2, 3, 4, -1, INT_MAX, INT_MIN}) {
        WriteErrorInfo(static_cast<emErrorType>(kind), nullptr, INT_MAX, nullptr, INT_MAX, INT_MIN);
        WriteErrorInfo(static_cast<emErrorType>(kind), bytes, -1, bytes, -1, 0);
    }
    AppLogOut(CString(nullptr, 5));
    CString nowhere(L"");
    CString directory(L"/");
    CString text(L"x");
    EXPECT_EQ(FileWriteline(nowhere, text), 0);
    EXPECT_EQ(FileWriteline(directory, text), 0);
    const std::vector<std::string> texts = log.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "none:");
    EXPECT_EQ(texts[1], "negative:");
    EXPECT_EQ(texts[2], "1-2-");
}

} // namespace

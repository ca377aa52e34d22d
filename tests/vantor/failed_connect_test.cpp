// Every call that connects a closed row on its own, when that connect fails:
// it ends there, with what the connect logged and left as the last error,
// takes no transaction id and leaves the row's lengths alone. The single-coil
// write alone adds an entry of its own.

#include "tests/support/api_log.h"
#include "tests/support/sim_fixture.h"
#include "vantor/core/connection_table.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

using testsupport::ApiLog;
using vantor::core::sock;

namespace {

constexpr int kRow = 23;
const std::string kAutoConnectFailed = testsupport::asLogged("!mbtcpOpen退出");

// Gives calls with different parameters one shape: an answer buffer and a place for the received
// length. The two batch calls have no such length and ignore the pointer, so the check that it
// stays at -1 holds for them anyway.
struct ConnectingCall {
    const char* name;
    std::function<int(std::uint8_t*, int*)> call;
    bool logsItsOwnFailure;
};

unsigned short g_data[] = {1, 2};

const std::vector<ConnectingCall>& connectingCalls()
{
    static const std::vector<ConnectingCall> calls = {
        {"mbtcpfcn01", [](std::uint8_t* a, int* r) { return mbtcpfcn01(kRow, 1, 0, 1, a, r); }, false},
        {"mbtcpfcn02", [](std::uint8_t* a, int* r) { return mbtcpfcn02(kRow, 1, 0, 1, a, r); }, false},
        {"mbtcpfcn03", [](std::uint8_t* a, int* r) { return mbtcpfcn03(kRow, 1, 0, 1, a, r); }, false},
        {"mbtcpfcn04", [](std::uint8_t* a, int* r) { return mbtcpfcn04(kRow, 1, 0, 1, a, r); }, false},
        {"mbtcpfcn05", [](std::uint8_t* a, int* r) { return mbtcpfcn05(kRow, 1, 0, 1, 1, a, r); }, true},
        {"mbtcpfcn06", [](std::uint8_t* a, int* r) { return mbtcpfcn06(kRow, 1, 0, 1, 1, a, r); }, false},
        {"mbtcpfcn15", [](std::uint8_t* a, int* r) { return mbtcpfcn15(kRow, 1, 0, 2, g_data, a, r); }, false},
        {"mbtcpfcn16", [](std::uint8_t* a, int* r) { return mbtcpfcn16(kRow, 1, 0, 2, g_data, a, r); }, false},
        {"BatchSetReadRegCfg",
         [](std::uint8_t* a, int*) { return BatchSetReadRegCfg(kRow, 0, 2, g_data, reinterpret_cast<int*>(a)); },
         false},
        {"BatchReadReg", [](std::uint8_t* a, int*) { return BatchReadReg(kRow, 18, reinterpret_cast<int*>(a)); },
         false},
    };
    return calls;
}

TEST(FailedAutomaticConnect, EndsTheCallWithTheConnectsOwnEntriesAndReason)
{
    // Has to live until the loop is done, since every call in it tries this port again.
    testsupport::RefusingPort refusing;
    std::vector<std::string> connectEntries;
    int connectReason = 0;
    {
        ApiLog log;
        // This connect is the reference run. The calls below pass only the row number, so they
        // depend on the address and port given here. Its log ends with the block, before the first
        // call's log starts.
        ASSERT_EQ(mbtcpConnect(kRow, refusing.port(), testsupport::loopback()), 0);
        connectEntries = log.texts();
        connectReason = mbtcpLastError();
    }
    ASSERT_EQ(connectEntries.size(), 10u) << "five failed attempts of two entries each";
    // Each call below starts with the last error reset to VANTOR_OK. A reason equal to that would
    // let the comparison pass without any call having set it.
    ASSERT_NE(connectReason, VANTOR_OK);
    for (const ConnectingCall& c : connectingCalls()) {
        SCOPED_TRACE(c.name);
        // Two marks, different from each other, that show whether a call wrote the lengths before
        // its connect failed.
        sock[kRow].wSendLeg = 77;
        sock[kRow].wReadLeg = 78;
        mbtcpSetLastError(VANTOR_OK);
        // Read anew for each call and compared afterwards. An id taken for a request that is never
        // sent would show as a changed counter.
        const std::int32_t idsBefore = vantor::core::nTransID.load();
        std::array<std::uint8_t, 512> answer{};
        int received = -1;
        ApiLog log;
        EXPECT_EQ(c.call(answer.data(), &received), 0);
        // A copy, because the entry added for mbtcpfcn05 must not carry over into the expectation
        // for the calls after it.
        std::vector<std::string> expected = connectEntries;
        if (c.logsItsOwnFailure)
            expected.push_back(kAutoConnectFailed);
        EXPECT_EQ(log.texts(), expected);
        EXPECT_EQ(mbtcpLastError(), connectReason);
        EXPECT_EQ(vantor::core::nTransID.load(), idsBefore) << "no request was built";
        EXPECT_EQ(sock[kRow].wSendLeg, 77);
        EXPECT_EQ(sock[kRow].wReadLeg, 78);
        EXPECT_EQ(received, -1);
        EXPECT_EQ(sock[kRow].hSocket, -1);
    }
}

} // namespace

// The fault matrix: every fault the simulator can inject, against every
// call family, through the exported calls of both libraries. For each cell:
// the call returns within its family's bound with the result the call's
// contract gives for that fault, the next call after the fault is cleared
// succeeds, and no descriptor or thread is left behind (memory is
// LeakSanitizer's, in the ASan stage). The longest call of each cell is
// printed as a matrix.
//
// A new call family (batch read, motion command, a worker with queued
// writes) is one more entry of kFamilies; a row whose result differs for it
// names it in its `differs` list.

#include "process_resources.h"
#include "tests/support/fault_builders.h"

#include "merrow/merrow.h"
#include "sim/plcsim.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using plcsim::FaultKind;
using testsupport::faultOf;

constexpr int kConnection = 7;
// 5 ms per receive wait: a silent server costs about 100 x 6 ms.
constexpr int kReceiveDelaySetting = 5000;
constexpr int kReceiveWaitMs = kReceiveDelaySetting / 1000;
// What one call may cost at most: a reconnect of five attempts (1 s each,
// 100 ms between), two failed sends with their pauses, 100 receive waits
// with their pauses, three completion reads; and a second of slack for a
// loaded machine and the sanitizers.
constexpr int kCallBoundMs = (5 * 1000 + 4 * 100) + 2 * (200 + 200) + 100 * (kReceiveWaitMs + 1) +
                             3 * (kReceiveWaitMs + 5) + 1000;
// A delay past the receive budget of 100 waits and pauses.
constexpr int kLateMs = 100 * (kReceiveWaitMs + 1) + 700;

std::uint32_t loopback() { return inet_addr("127.0.0.1"); }

// The simulator, replaceable on the same port to play a reboot.
struct Peer {
    std::unique_ptr<plcsim::Server> server;
    std::uint16_t port = 0;

    bool start()
    {
        plcsim::Options options;
        options.port = port;
        options.recordRequests = false;
        server = std::make_unique<plcsim::Server>(options);
        if (!server->start())
            return false;
        port = server->port();
        return true;
    }
};

// ---- the call families -------------------------------------------------

struct Family {
    const char* name;
    std::function<int()> call;
};

unsigned char g_receive[512];
int g_received = 0;
unsigned short g_words[8] = {1, 2, 3, 4};
unsigned short g_values[8] = {};

const std::vector<Family>& families()
{
    static const std::vector<Family> all = {
        {"fc read", [] { return mbtcpfcn03(kConnection, 1, 100, 10, g_receive, &g_received); }},
        {"fc write", [] { return mbtcpfcn16(kConnection, 1, 200, 4, g_words, g_receive, &g_received); }},
        {"merrow read", [] { return Vorn_Read_Soft_Elem(40, 100, 4, g_values, kConnection); }},
        {"merrow write", [] {
             unsigned short values[4] = {9, 8, 7, 6};
             return Vorn_Write_Soft_Elem(40, 300, 4, values, kConnection);
         }},
    };
    return all;
}

// ---- the faults --------------------------------------------------------

struct FaultRow {
    const char* name;
    std::function<void(Peer&)> inject;
    std::function<void(Peer&)> clear;
    int result;                         // what every faulted call returns
    std::vector<std::string> differs{}; // families that return the other result
    int faultedCalls = 1;               // calls the fault costs before it is cleared
};

void noClear(Peer& peer) { peer.server->clearFaults(); }

const std::vector<FaultRow>& faultRows()
{
    static const std::vector<FaultRow> rows = {
        {"none", [](Peer&) {}, noClear, 1},
        {"refuse",
         [](Peer& p) {
             mbtcpClose(kConnection);
             p.server->refuseConnections(true);
         },
         [](Peer& p) { p.server->refuseConnections(false); }, 0},
        {"silent", [](Peer& p) { p.server->faultNext(1, faultOf(FaultKind::Silent)); }, noClear, 0},
        {"late answer", [](Peer& p) { p.server->faultNext(1, testsupport::delayed(kLateMs)); },
         // Cleared once the late answer is in: the next call drops it.
         [](Peer&) { std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs / 2 + 200)); }, 0},
        {"split answer", [](Peer& p) { p.server->faultNext(1, testsupport::splitAt({9}, 2)); }, noClear, 1},
        {"wrong id", [](Peer& p) { p.server->faultNext(1, faultOf(FaultKind::WrongTid)); }, noClear, 0},
        {"extra bytes", [](Peer& p) { p.server->faultNext(1, testsupport::extraBytes(7)); }, noClear, 1},
        {"truncated", [](Peer& p) { p.server->faultNext(1, testsupport::truncatedTo(10)); }, noClear, 0},
        {"exception", [](Peer& p) { p.server->faultNext(1, testsupport::exception(2)); }, noClear, 0},
        // Full length and the right id: Vantor accepts it, and only a Merrow
        // read looks at the function code.
        {"private error", [](Peer& p) { p.server->faultNext(1, testsupport::privateError(3)); }, noClear, 1,
         {"merrow read"}},
        // The call after the held one takes the held answer for its own.
        {"hold until next", [](Peer& p) { p.server->faultNext(1, testsupport::holdUntilNext()); }, noClear, 0, {}, 2},
        {"close", [](Peer& p) { p.server->faultNext(1, faultOf(FaultKind::Close)); }, noClear, 0},
        {"reset", [](Peer& p) { p.server->faultNext(1, faultOf(FaultKind::Reset)); }, noClear, 0},
        {"reboot", [](Peer& p) { p.server.reset(); }, [](Peer& p) { ASSERT_TRUE(p.start()); }, 0},
    };
    return rows;
}

int expectedResult(const FaultRow& row, const Family& family)
{
    const bool differs = std::find(row.differs.begin(), row.differs.end(), family.name) != row.differs.end();
    return differs ? 1 - row.result : row.result;
}

// ---- the matrix ----------------------------------------------------------

class FaultMatrix : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.start());
        ASSERT_EQ(mbtcpSetDelay(kConnection, kReceiveDelaySetting), 1);
        ASSERT_EQ(Init_ETH(static_cast<int>(loopback()), kConnection, peer.port), 1);
    }
    void TearDown() override
    {
        Exit_ETH(kConnection);
        peer.server.reset();
    }

    // The process's descriptors and threads once the simulator has let go of
    // what a fault closed (it reaps a finished connection within 100 ms).
    static std::pair<int, int> settledResources(std::pair<int, int> want)
    {
        std::pair<int, int> now;
        for (int i = 0; i < 100; ++i) {
            now = {reliability::openDescriptors(), reliability::threads()};
            if (now == want)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return now;
    }

    Peer peer;
};

TEST_F(FaultMatrix, EveryFaultAgainstEveryCallFamily)
{
    const auto& rows = faultRows();
    const auto& columns = families();
    std::vector<std::vector<long>> longestMs(rows.size(), std::vector<long>(columns.size(), 0));

    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const FaultRow& row = rows[r];
            const Family& family = columns[c];
            SCOPED_TRACE(std::string(row.name) + " x " + family.name);
            ASSERT_EQ(family.call(), expectedResult(faultRows()[0], family)) << "the cell starts from a working link";
            const std::pair<int, int> before = settledResources({reliability::openDescriptors(), reliability::threads()});

            row.inject(peer);
            for (int k = 0; k < row.faultedCalls; ++k) {
                const auto start = Clock::now();
                const int result = family.call();
                const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                longestMs[r][c] = std::max(longestMs[r][c], ms);
                EXPECT_EQ(result, expectedResult(row, family)) << "faulted call " << k;
                EXPECT_LE(ms, kCallBoundMs) << "faulted call " << k;
            }
            row.clear(peer);

            const auto start = Clock::now();
            EXPECT_EQ(family.call(), 1) << "the next call after the fault";
            const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            EXPECT_LE(ms, kCallBoundMs);
            EXPECT_EQ(settledResources(before), before) << "descriptors and threads as before the fault";
        }
    }

    std::printf("\nlongest call per cell (ms), bound %d ms\n%-16s", kCallBoundMs, "fault");
    for (const Family& family : columns)
        std::printf("%14s", family.name);
    std::printf("\n");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::printf("%-16s", rows[r].name);
        for (long ms : longestMs[r])
            std::printf("%14ld", ms);
        std::printf("\n");
    }
}

} // namespace

// The fault matrix: every fault the simulator can inject, against every
// call family, through the exported calls of both libraries. For each cell:
// the call returns within its family's bound with the result the call's
// contract gives for that fault, the next call after the fault is cleared
// succeeds, and no descriptor or thread is left behind (memory is
// LeakSanitizer's, in the ASan stage). The longest call of each cell is
// printed as a matrix.
//
// A family is one entry of families(); a row whose result differs for it
// names it in its `differs` list. The worker family runs against a simulator
// of its own, so that the faults planned for one never reach the other: its
// call queues a write (SetWord never waits for the network) and succeeds when
// the value has reached its simulator. The worker looks at no answer's
// contents and its controller carries out every request it reads, so only
// the faults that keep its connection down (refusal, reboot) keep a write
// from landing while they last.

#include "process_resources.h"
#include "tests/support/fault_builders.h"
#include "tests/support/wait.h"

#include "merrow/merrow.h"
#include "sim/plcsim.h"
#include "vantor/platform/programs/tcp_client.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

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
using testsupport::waitUntil;

constexpr int kConnection = 7;
constexpr int kWorkerConnection = 8; // its worker's row is 263
constexpr int kWorkerRow = kWorkerConnection + VANTOR_WORKER_ROW_OFFSET;
constexpr std::uint16_t kWorkerRegister = 700;
// 5 ms per receive wait: a silent server costs about 100 x 6 ms.
constexpr int kReceiveDelaySetting = 5000;
constexpr int kReceiveWaitMs = kReceiveDelaySetting / 1000;
// What one call may cost at most: a reconnect of five attempts (1 s each,
// 100 ms between), two failed sends with their pauses, 100 receive waits
// with their pauses, three completion reads; and a second of slack for a
// loaded machine and the sanitizers.
constexpr int kCallBoundMs =
    (5 * 1000 + 4 * 100) + 2 * (200 + 200) + 100 * (kReceiveWaitMs + 1) + 3 * (kReceiveWaitMs + 5) + 1000;
// A delay past the receive budget of 100 waits and pauses.
constexpr int kLateMs = 100 * (kReceiveWaitMs + 1) + 700;
// How long a worker cell waits for its write to land: a failed exchange
// (two sends 200 ms apart, five receive calls), the reconnect's pause, a
// definition, the write; with the same slack as the calls. Under a fault
// that keeps the connection down the wait runs out: the cell's result is 0.
constexpr int kLandingBoundMs = 2500;
// A queueing call returns at once, whatever the network does.
constexpr long kQueueBoundMs = 50;

std::uint32_t loopback() { return vantor::platform::programs::loopbackAddress(); }

// The simulator, replaceable on the same port to play a reboot, and the row
// of the connection that talks to it.
struct Peer {
    int row = kConnection;
    bool record = false;
    std::unique_ptr<plcsim::Server> server;
    std::uint16_t port = 0;

    bool start()
    {
        plcsim::Options options;
        options.port = port;
        options.recordRequests = record;
        server = std::make_unique<plcsim::Server>(options);
        if (!server->start())
            return false;
        port = server->port();
        return true;
    }
};

// ---- the call families -------------------------------------------------

Peer g_workerPeer{kWorkerRow, true, nullptr};

struct Family {
    const char* name;
    std::function<int()> call;
    // Brings the connection to where the call can succeed: run before the
    // cell's first call and again once the fault is cleared. The batch list
    // lives on the controller's connection, so a new connection needs it sent
    // again; the motion command does not reopen a closed connection.
    std::function<void()> prepare = [] {};
    bool worker = false;
};

unsigned char g_receive[512];
int g_received = 0;
unsigned short g_words[8] = {1, 2, 3, 4};
unsigned short g_values[8] = {};
unsigned short g_batchAddresses[4] = {100, 101, 102, 103};
constexpr int kBatchAnswerBytes = 14 + 2 * 4;
int g_batchReceive[(kBatchAnswerBytes + 3) / 4];
// Four entries: a count that no error code of the rows below equals.
BatchRegInfo g_batchEntries[4] = {{8, 100, 0}, {3, 5, 0}, {13, 10, 0}, {5, 7, 0}};
std::uint16_t g_fgPort = 0;

// The worker family: the values queued and the longest queueing call.
std::uint16_t g_sequence = 0;
long g_longestQueueMs = 0;

bool landed(std::uint16_t value)
{
    return g_workerPeer.server != nullptr && g_workerPeer.server->holding(kWorkerRegister) == value;
}

// Queues the next value (the queue refuses while the worker's link or the
// library's connected flag is down: a host tries again), then waits for the
// value to reach the simulator. 1 when it did within kLandingBoundMs.
int queuedWriteLands()
{
    const std::uint16_t value = ++g_sequence;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kLandingBoundMs);
    const bool queued = waitUntil(
        std::chrono::milliseconds(kLandingBoundMs),
        [&] {
            const auto start = Clock::now();
            const bool taken = SetWord(kWorkerConnection, kWorkerRegister, value) == 1;
            const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            g_longestQueueMs = std::max(g_longestQueueMs, ms);
            EXPECT_LE(ms, kQueueBoundMs) << "SetWord waited";
            return taken;
        },
        std::chrono::milliseconds(5));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return queued && waitUntil(left, [&] { return landed(value); }) ? 1 : 0;
}

// The values the worker's write requests carried to kWorkerRegister, in the
// order they reached the simulator.
std::vector<std::uint16_t> valuesWritten(const plcsim::Server& server)
{
    std::vector<std::uint16_t> values;
    for (const plcsim::Request& r : server.requests()) {
        const auto& b = r.bytes;
        if (b.size() < 14 || b[7] != 0x62)
            continue;
        const std::size_t coils = static_cast<std::size_t>(b[10] << 8 | b[11]);
        const std::size_t words = static_cast<std::size_t>(b[12] << 8 | b[13]);
        const std::size_t addresses = 14 + 2 * coils;
        const std::size_t data = addresses + 2 * words + (coils + 7) / 8;
        if (b.size() < data + 2 * words)
            continue;
        for (std::size_t k = 0; k < words; ++k)
            if ((b[addresses + 2 * k] << 8 | b[addresses + 2 * k + 1]) == kWorkerRegister)
                values.push_back(static_cast<std::uint16_t>(b[data + 2 * k] << 8 | b[data + 2 * k + 1]));
    }
    return values;
}

const std::vector<Family>& families()
{
    static const std::vector<Family> all = {
        {"fc read", [] { return mbtcpfcn03(kConnection, 1, 100, 10, g_receive, &g_received); }},
        {"fc write", [] { return mbtcpfcn16(kConnection, 1, 200, 4, g_words, g_receive, &g_received); }},
        {"merrow read", [] { return Vorn_Read_Soft_Elem(40, 100, 4, g_values, kConnection); }},
        {"merrow write",
         [] {
             unsigned short values[4] = {9, 8, 7, 6};
             return Vorn_Write_Soft_Elem(40, 300, 4, values, kConnection);
         }},
        {"batch read", [] { return BatchReadReg(kConnection, kBatchAnswerBytes, g_batchReceive); },
         [] { EXPECT_EQ(BatchSetReadRegCfg(kConnection, 0, 4, g_batchAddresses, g_batchReceive), 1); }},
        // 1 when every entry came back; an error code counts as failure here.
        {"merrow batch", [] { return VORN_Read_Batch_Reg_Info(g_batchEntries, 4, kConnection) == 4 ? 1 : 0; },
         [] { EXPECT_EQ(VORN_Set_Batch_Reg_Info(g_batchEntries, 4, kConnection), 4); }},
        {"motion",
         [] {
             int values[2] = {-2, 70000};
             unsigned short addresses[2] = {400, 410};
             return WriteMotionCmd(values, addresses, 2, 30, kConnection);
         },
         [] { mbtcpConnect(kConnection, g_fgPort, loopback()); }}, // 0 when it is open already
        {"worker", queuedWriteLands, [] {}, true},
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
    // Families whose faulted calls after the first return the other result.
    std::vector<std::string> laterDiffer{};
};

void noClear(Peer& peer) { peer.server->clearFaults(); }

const std::vector<FaultRow>& faultRows()
{
    static const std::vector<FaultRow> rows = {
        {"none", [](Peer&) {}, noClear, 1},
        // The peer's connection is closed, so that the call must connect;
        // connections are refused first, or a worker could reconnect
        // between the close and the refusal.
        {"refuse",
         [](Peer& p) {
             p.server->refuseConnections(true);
             mbtcpClose(p.row);
         },
         [](Peer& p) { p.server->refuseConnections(false); }, 0},
        // The worker's controller carries out the write it never answers, or
        // the worker sends it again after reconnecting.
        {"silent", [](Peer& p) { p.server->faultNext(1, faultOf(FaultKind::Silent)); }, noClear, 0, {"worker"}},
        {"late answer",
         [](Peer& p) { p.server->faultNext(1, testsupport::delayed(kLateMs)); },
         // Cleared once the late answer is in: the next call drops it.
         [](Peer&) { std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs / 2 + 200)); },
         0,
         {"worker"}},
        {"split answer", [](Peer& p) { p.server->faultNext(1, testsupport::splitAt({9}, 2)); }, noClear, 1},
        // The worker matches no transaction id, function or length: any bytes
        // that come back count as its answer.
        {"wrong id", [](Peer& p) { p.server->faultNext(1, faultOf(FaultKind::WrongTid)); }, noClear, 0, {"worker"}},
        {"extra bytes", [](Peer& p) { p.server->faultNext(1, testsupport::extraBytes(7)); }, noClear, 1},
        {"truncated", [](Peer& p) { p.server->faultNext(1, testsupport::truncatedTo(10)); }, noClear, 0, {"worker"}},
        {"exception", [](Peer& p) { p.server->faultNext(1, testsupport::exception(2)); }, noClear, 0, {"worker"}},
        // Full length and the right id: Vantor's transaction accepts it; the
        // motion command and Merrow's reads look at the function code.
        {"private error",
         [](Peer& p) { p.server->faultNext(1, testsupport::privateError(3)); },
         noClear,
         1,
         {"merrow read", "merrow batch", "motion"}},
        // The call after the held one takes the held answer for its own: of
        // another transaction for the calls that number theirs. The batch
        // calls, whose answers all carry id 0, open the connection again
        // instead of taking it, and their list went with the old connection.
        // Cleared once the second call's own answer, sent right behind the
        // held one, is in: the next call drops it.
        {"hold until next",
         [](Peer& p) { p.server->faultNext(1, testsupport::holdUntilNext()); },
         [](Peer& p) {
             p.server->clearFaults();
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
         },
         0,
         {"worker"},
         2},
        {"close", [](Peer& p) { p.server->faultNext(1, faultOf(FaultKind::Close)); }, noClear, 0, {"worker"}},
        {"reset", [](Peer& p) { p.server->faultNext(1, faultOf(FaultKind::Reset)); }, noClear, 0, {"worker"}},
        {"reboot", [](Peer& p) { p.server.reset(); }, [](Peer& p) { ASSERT_TRUE(p.start()); }, 0},
    };
    return rows;
}

bool named(const std::vector<std::string>& names, const Family& family)
{
    return std::find(names.begin(), names.end(), family.name) != names.end();
}

// What faulted call `k` (0 first) of a family returns under a row's fault.
int expectedResult(const FaultRow& row, const Family& family, int k = 0)
{
    const bool differs = named(row.differs, family) != (k > 0 && named(row.laterDiffer, family));
    return differs ? 1 - row.result : row.result;
}

// ---- the matrix ----------------------------------------------------------

class FaultMatrix : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.start());
        g_fgPort = peer.port;
        ASSERT_EQ(mbtcpSetDelay(kConnection, kReceiveDelaySetting), 1);
        ASSERT_EQ(Init_ETH(static_cast<int>(loopback()), kConnection, peer.port), 1);
        // The worker runs from here to the end of the process (workers stop
        // when the library is unloaded), against a simulator of its own.
        ASSERT_TRUE(g_workerPeer.start());
        ASSERT_EQ(StartApiExProcess(kWorkerConnection, g_workerPeer.port, static_cast<int>(loopback()), 0), 1);
    }
    void TearDown() override
    {
        Exit_ETH(kConnection);
        peer.server.reset();
        g_workerPeer.server.reset();
    }

    // The process's descriptors and threads once the simulator has let go of
    // what a fault closed (it reaps a finished connection within 100 ms).
    static std::pair<int, int> settledResources(std::pair<int, int> want)
    {
        std::pair<int, int> now;
        waitUntil(
            std::chrono::seconds(2),
            [&] {
                now = {reliability::openDescriptors(), reliability::threads()};
                return now == want;
            },
            std::chrono::milliseconds(20));
        return now;
    }

    // The descriptors and threads the cell starts with, without the
    // short-lived ones: the log file, open while an entry is written (the
    // worker writes one after every write request), or a connection the
    // simulator has not reaped yet. The fewest of a few looks over 100 ms.
    static std::pair<int, int> baselineResources()
    {
        std::pair<int, int> fewest{reliability::openDescriptors(), reliability::threads()};
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            fewest.first = std::min(fewest.first, reliability::openDescriptors());
            fewest.second = std::min(fewest.second, reliability::threads());
        }
        return settledResources(fewest);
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
            Peer& target = family.worker ? g_workerPeer : peer;
            // The worker's requests are kept for its cells only: it polls all along.
            g_workerPeer.server->clearRequests();
            family.prepare();
            ASSERT_EQ(family.call(), expectedResult(faultRows()[0], family)) << "the cell starts from a working link";
            const std::pair<int, int> before = baselineResources();
            if (family.worker)
                target.server->clearRequests();

            row.inject(target);
            for (int k = 0; k < row.faultedCalls; ++k) {
                const auto start = Clock::now();
                const int result = family.call();
                const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                longestMs[r][c] = std::max(longestMs[r][c], ms);
                EXPECT_EQ(result, expectedResult(row, family, k)) << "faulted call " << k;
                EXPECT_LE(ms, kCallBoundMs) << "faulted call " << k;
            }
            row.clear(target);

            family.prepare();
            const auto start = Clock::now();
            EXPECT_EQ(family.call(), 1) << "the next call after the fault";
            if (family.worker) {
                // Retries repeat a value, nothing comes back after a later
                // one, and the last value queued is the last to land.
                const std::vector<std::uint16_t> values = valuesWritten(*target.server);
                EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << "the writes reached it in order";
                EXPECT_TRUE(!values.empty() && values.back() == g_sequence);
            }
            const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            EXPECT_LE(ms, kCallBoundMs);
            EXPECT_EQ(settledResources(before), before) << "descriptors and threads as before the fault";
        }
    }

    std::printf("\nlongest call per cell (ms), bound %d ms; worker: until the write landed, bound %d ms\n%-16s",
                kCallBoundMs, kLandingBoundMs, "fault");
    for (const Family& family : columns)
        std::printf("%14s", family.name);
    std::printf("\n");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::printf("%-16s", rows[r].name);
        for (long ms : longestMs[r])
            std::printf("%14ld", ms);
        std::printf("\n");
    }
    std::printf("longest SetWord of the worker cells: %ld ms (bound %ld ms)\n", g_longestQueueMs, kQueueBoundMs);
}

} // namespace

// Stress: 32 threads over 16 connections call the function-code and Merrow
// calls while 64 workers poll and take the writes those threads queue, and a
// driver thread makes the simulator close or reset a connection every few
// milliseconds. Checked: nothing deadlocks (every thread ends and the test
// within its bound), nothing crashes, and every queued write reaches the
// simulator, in order, unless its request was dropped after its seventh
// attempt.
//
// Every write of a worker goes to a register of its own, in queue order
// (write k of worker w: value k to register base(w) + k), so that the
// simulator's memory shows which writes arrived. A checker samples the
// memory while the run goes on: a write missing below one that arrived is a
// gap, and a gap that fills later is a write that arrived out of order. Gaps
// left at the end are the writes lost; they must lie in dropped requests.
//
// The run lasts VANTOR_STRESS_SECONDS seconds: 60 in the test of the CTest
// label "stress" (CI runs it in a stage of its own, with VANTOR_STRESS_TEST
// set to "run"; otherwise it is skipped), a few in the normal suite, fewer
// under ThreadSanitizer.

#include "tests/support/api_log.h"
#include "tests/support/wait.h"

#include "merrow/merrow.h"
#include "sim/plcsim.h"
#include "tests/support/fault_builders.h"
#include "vantor/platform/programs/tcp_client.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

constexpr int kCallers = 32;
constexpr int kConnections = 16;
constexpr int kFirstConnection = 100; // 100 to 115, apart from the workers' rows
constexpr int kWorkers = 64;          // connections 0 to 63: worker rows 255 to 318
constexpr int kWorkersPerCaller = kWorkers / kCallers;
// Writes of one worker: registers base(w) + 1 to base(w) + kMaxWrites.
constexpr int kMaxWrites = 799;
constexpr int kWriteBase = 10000;
constexpr int kRegistersPerWorker = kMaxWrites + 1;
static_assert(kWriteBase + kWorkers * kRegistersPerWorker <= 65536);
constexpr double kMaxWritesPerSecond = 250;
// 20 ms receive waits: 64 busy workers on two cores still answer in time.
constexpr int kReceiveDelaySetting = 20000;
constexpr int kMaxWordsPerRequest = 180;
// A queueing call holds a queue lock for an append: however loaded the
// machine, far less than this.
constexpr long kQueueBoundMs = 1000;

std::uint32_t loopback() { return vantor::platform::programs::loopbackAddress(); }

double runSeconds()
{
    if (const char* text = std::getenv("VANTOR_STRESS_SECONDS"))
        return std::max(1.0, std::atof(text));
    return kThreadSanitizer ? 3 : 5;
}

int writeRegister(int worker, int k) { return kWriteBase + worker * kRegistersPerWorker + k; }

struct Totals {
    std::atomic<long> calls{0};
    std::atomic<long> failedCalls{0};
    std::atomic<long> queued{0};
    std::atomic<long> refusedQueueing{0};
    std::atomic<long> longestQueueMs{0};
    std::atomic<long> faults{0};
};

void noteLongest(std::atomic<long>& longest, long ms)
{
    long seen = longest.load();
    while (ms > seen && !longest.compare_exchange_weak(seen, ms)) {
    }
}

// One call of the families the callers take turns with, on connection c.
int callFamily(unsigned turn, int c, int caller)
{
    unsigned char answer[300];
    int received = 0;
    unsigned short words[4] = {static_cast<unsigned short>(turn), 1, 2, 3};
    unsigned short values[8] = {};
    const int area = 100 * caller; // registers 0 to 3199, coils alike
    switch (turn % 6) {
    case 0: return mbtcpfcn03(c, 1, area, 10, answer, &received);
    case 1: return mbtcpfcn16(c, 1, area + 20, 4, words, answer, &received);
    case 2: return mbtcpfcn01(c, 1, area, 16, answer, &received);
    case 3: return mbtcpfcn05(c, 1, area + 3, 1, static_cast<int>(turn & 1), answer, &received);
    case 4: return Vorn_Read_Soft_Elem(40, area + 40, 8, values, c) ? 1 : 0;
    default: return Vorn_Write_Soft_Elem(40, area + 60, 4, words, c) ? 1 : 0;
    }
}

class Stress : public ::testing::Test {
protected:
    void SetUp() override
    {
        plcsim::Options options;
        options.recordRequests = false;
        server = std::make_unique<plcsim::Server>(options);
        ASSERT_TRUE(server->start());
        const int ip = static_cast<int>(loopback());
        for (int c = kFirstConnection; c < kFirstConnection + kConnections; ++c) {
            ASSERT_EQ(mbtcpSetDelay(c, kReceiveDelaySetting), 1);
            ASSERT_EQ(Init_ETH(ip, c, server->port()), 1) << c;
        }
        for (int w = 0; w < kWorkers; ++w) {
            ASSERT_EQ(mbtcpSetDelay(w + VANTOR_WORKER_ROW_OFFSET, kReceiveDelaySetting), 1);
            ASSERT_EQ(StartApiExProcess(w, server->port(), ip, 0), 1) << w;
        }
    }
    void TearDown() override
    {
        for (int c = kFirstConnection; c < kFirstConnection + kConnections; ++c)
            mbtcpClose(c);
        // The workers stop when the library is unloaded, at the end of the
        // process; without their simulator they only try to reconnect.
        server.reset();
    }

    std::unique_ptr<plcsim::Server> server;
};

TEST_F(Stress, CallsWorkersAndDroppedConnectionsTogether)
{
    testsupport::ApiLog log;
    const double seconds = runSeconds();
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::duration<double>(seconds);
    const int acceptedBefore = server->acceptedConnections();
    Totals totals;
    std::vector<std::atomic<int>> written(kWorkers); // writes queued per worker
    std::atomic<bool> running{true};

    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t) {
        callers.emplace_back([&, t] {
            const int c = kFirstConnection + t % kConnections;
            for (unsigned turn = static_cast<unsigned>(t); Clock::now() < end; ++turn) {
                ++totals.calls;
                totals.failedCalls += callFamily(turn, c, t) == 1 ? 0 : 1;
                const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
                const int due = std::min(
                    kMaxWrites, static_cast<int>(elapsed * std::min(kMaxWritesPerSecond, kMaxWrites / seconds)) + 1);
                for (int w = t * kWorkersPerCaller; w < (t + 1) * kWorkersPerCaller; ++w) {
                    // A refused write is offered again: the host's part.
                    for (int k = written[w] + 1; k <= due; ++k) {
                        const auto start = Clock::now();
                        const int queued = SetWord(w, writeRegister(w, k), k);
                        noteLongest(
                            totals.longestQueueMs,
                            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
                        if (queued != 1) {
                            ++totals.refusedQueueing;
                            break;
                        }
                        ++totals.queued;
                        written[w] = k;
                    }
                }
            }
        });
    }

    std::thread faults([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pauseMs(5, 40);
        while (running) {
            server->faultNext(
                1, testsupport::faultOf(random() % 2 == 0 ? plcsim::FaultKind::Close : plcsim::FaultKind::Reset));
            ++totals.faults;
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        }
        server->clearFaults();
    });

    // Gaps seen while the run goes on: writes missing below one that arrived.
    std::vector<std::vector<char>> gapSeen(kWorkers, std::vector<char>(kMaxWrites + 1, 0));
    std::vector<int> prefix(kWorkers, 0); // writes 1..prefix[w] all arrived
    const auto sample = [&] {
        for (int w = 0; w < kWorkers; ++w) {
            const int queued = written[w];
            while (prefix[w] < queued && server->holding(writeRegister(w, prefix[w] + 1)) != 0)
                ++prefix[w];
            int highest = prefix[w];
            for (int k = prefix[w] + 1; k <= queued; ++k)
                if (server->holding(writeRegister(w, k)) != 0)
                    highest = k;
            for (int k = prefix[w] + 1; k < highest; ++k)
                if (server->holding(writeRegister(w, k)) == 0)
                    gapSeen[w][k] = 1;
        }
    };
    while (Clock::now() < end) {
        sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& t : callers)
        t.join();
    running = false;
    faults.join();

    // The workers take what is still queued; the faults have stopped. A
    // worker whose last write was lost with a dropped request never drains:
    // the wait ends, and the count below tells.
    const auto drained = [&] {
        for (int w = 0; w < kWorkers; ++w)
            if (server->holding(writeRegister(w, written[w])) == 0 && written[w] > 0)
                return false;
        return true;
    };
    testsupport::waitUntil(
        std::chrono::seconds(20),
        [&] {
            if (drained())
                return true;
            sample();
            return false;
        },
        std::chrono::milliseconds(20));
    sample();

    long lost = 0, outOfOrder = 0, wrongValue = 0;
    for (int w = 0; w < kWorkers; ++w) {
        for (int k = 1; k <= written[w]; ++k) {
            const std::uint16_t value = server->holding(writeRegister(w, k));
            if (value == 0)
                ++lost;
            else if (value != k)
                ++wrongValue;
            else if (gapSeen[w][k])
                ++outOfOrder;
        }
    }
    const int dropped = log.count(testsupport::asLogged("写命令丢弃"));
    const int failedAttempts = [&] {
        int n = 0;
        for (const std::string& text : log.texts())
            n += testsupport::isNumberedEntry(text, "第", "次写失败") ? 1 : 0;
        return n;
    }();
    const int reconnects = server->acceptedConnections() - acceptedBefore;
    std::printf(
        "stress %.0f s: %ld calls (%ld failed), %ld writes queued (%ld refusals offered again), longest "
        "SetWord %ld ms; %ld faults planned, %d connections accepted after the start; %d failed write "
        "attempts, %d write requests dropped; writes lost %ld, out of order %ld, wrong value %ld\n",
        seconds, totals.calls.load(), totals.failedCalls.load(), totals.queued.load(), totals.refusedQueueing.load(),
        totals.longestQueueMs.load(), totals.faults.load(), reconnects, failedAttempts, dropped, lost, outOfOrder,
        wrongValue);
    EXPECT_EQ(outOfOrder, 0) << "a write arrived after a later one";
    EXPECT_EQ(wrongValue, 0);
    EXPECT_LE(lost, static_cast<long>(dropped) * kMaxWordsPerRequest) << "only writes of dropped requests are lost";
    EXPECT_LE(totals.longestQueueMs.load(), kQueueBoundMs);
    EXPECT_GT(totals.queued.load(), 0);
    EXPECT_GT(reconnects, 0) << "the faults dropped connections";
}

} // namespace

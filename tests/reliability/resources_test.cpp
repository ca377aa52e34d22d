// Resources over time: many connect/close cycles and many failing automatic
// connects leave the process's descriptors, threads and resident memory
// where they were. The simulator runs as a program of its own, so that only
// the library's resources are counted here.
//
// Under a sanitizer the cycles are fewer (their bookkeeping makes each one
// slower) and resident memory is not compared: AddressSanitizer keeps freed
// memory in quarantine and ThreadSanitizer grows its shadow, while
// LeakSanitizer, at the end of the ASan run, reports any leak exactly.

#include "process_resources.h"
#include "subprocess.h"
#include "tests/support/sim_fixture.h"
#include "vantor/vantor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int kCycles = kSanitized ? 1'000 : 10'000;
// Resident memory may move by what the allocator keeps cached for reuse
// (freed chunks of the thread arenas, thread stacks it keeps for the next
// thread): measured here at well under 1 MiB after the warm-up. 2 MiB is
// about 200 bytes per cycle over 10,000 cycles, below a leaked socket
// buffer, a leaked thread or any allocation a call could forget.
constexpr long kResidentToleranceKiB = 2048;

struct Snapshot {
    int descriptors;
    int threads;
    long residentKiB;
};

Snapshot now() { return {reliability::openDescriptors(), reliability::threads(), reliability::residentKiB()}; }

void expectSettled(const Snapshot& before, const Snapshot& after, const char* what)
{
    std::printf("%s: descriptors %d -> %d, threads %d -> %d, resident %ld KiB -> %ld KiB (%+ld KiB)\n", what,
                before.descriptors, after.descriptors, before.threads, after.threads, before.residentKiB,
                after.residentKiB, after.residentKiB - before.residentKiB);
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.threads, before.threads);
    if (!kSanitized) {
        EXPECT_LE(after.residentKiB - before.residentKiB, kResidentToleranceKiB);
    }
}

// The plcsim program on a free loopback port.
class SimulatorProcess {
public:
    SimulatorProcess() : process_({PLCSIM_PROGRAM, "--port", "0"})
    {
        std::string line;
        std::smatch m;
        static const std::regex listening("plcsim listening on 127\\.0\\.0\\.1:(\\d+)");
        if (process_.readLine(line, 5000) && std::regex_search(line, m, listening))
            port_ = std::stoi(m[1]);
    }
    int port() const { return port_; }

private:
    simtest::Subprocess process_;
    int port_ = 0;
};

TEST(Resources, ConnectCloseCyclesLeaveNothingBehind)
{
    SimulatorProcess sim;
    ASSERT_NE(sim.port(), 0);
    const int row = 30;
    auto cycles = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(mbtcpConnect(row, sim.port(), testsupport::loopback()), 1) << "cycle " << i;
            unsigned char answer[16];
            int received = 0;
            ASSERT_EQ(mbtcpfcn03(row, 1, 0, 1, answer, &received), 1) << "cycle " << i;
            ASSERT_EQ(mbtcpClose(row), 1);
        }
    };
    cycles(200); // the log path, the allocator's caches, the first socket buffers
    const Snapshot before = now();
    cycles(kCycles);
    expectSettled(before, now(), (std::to_string(kCycles) + " connect/transaction/close cycles").c_str());
}

TEST(Resources, FailingAutomaticConnectsLeaveNothingBehind)
{
    testsupport::RefusingPort refusing;
    // Each failing call costs its five attempts and 400 ms of pauses, under
    // its row's lock only: rows in parallel keep the run short.
    constexpr int kRows = 200;
    const int callsPerRow = kCycles / kRows;
    std::atomic<int> succeeded{0};
    auto round = [&](int calls) {
        std::vector<std::thread> threads;
        for (int row = 0; row < kRows; ++row)
            threads.emplace_back([&, row] {
                // Gives the row the refusing address; fails like the calls after it.
                succeeded += mbtcpConnect(row, refusing.port(), testsupport::loopback());
                for (int i = 0; i < calls; ++i) {
                    unsigned char answer[16];
                    int received = 0;
                    succeeded += mbtcpfcn03(row, 1, 0, 1, answer, &received);
                }
            });
        for (std::thread& t : threads)
            t.join();
    };
    round(1);
    const Snapshot before = now();
    round(callsPerRow);
    EXPECT_EQ(succeeded, 0);
    expectSettled(before, now(), (std::to_string(kRows * callsPerRow) + " failing automatic connects").c_str());
}

} // namespace

// Drives the calls of the lossy-network test: function-code reads and writes
// on one connection, Merrow reads and writes on another, back to back, and a
// background worker on a third, to which a thread queues a write every
// 20 ms, until told to stop. Standard input names the phases ("phase NAME",
// then "end"); for each phase the driver prints, per call family, the calls
// made, the calls failed and the longest call, and for the worker the writes
// queued and refused, its connect passes (its reconnects), its failed write
// attempts and the write requests it dropped, counted in Api.log. Exit
// status 1 when a call outlasted its bound, the last calls of the last phase
// did not all succeed, or a write queued at the end did not reach the
// simulator.

#include "merrow/merrow.h"
#include "tests/support/wait.h"
#include "vantor/vantor.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFunctionCodeConnection = 1;
constexpr int kMerrowConnection = 2;
constexpr int kWorkerConnection = 3; // its worker's row is 258
constexpr int kWorkerRegisters = 10;
constexpr std::uint16_t kWorkerRegister = 500;
constexpr auto kQueueInterval = std::chrono::milliseconds(20);
// A queueing call never waits for the network.
constexpr long kQueueBoundMs = 50;
// 20 ms receive waits: a retransmitted segment (200 ms and more) still
// arrives within a call's 100 waits.
constexpr int kReceiveDelaySetting = 20000;
// A reconnect (five attempts of 1 s, 100 ms apart), two failed sends with
// their pauses, 100 receive waits of 20 ms with their pauses, the completion
// reads; and 1.5 s of slack for a loaded machine.
constexpr long kCallBoundMs = 5400 + 800 + 100 * 21 + 3 * 25 + 1500;
// The last phase has recovered when its last calls all succeed.
constexpr std::size_t kRecoveredCalls = 8;
// However the input behaves, the driver ends after this long.
constexpr auto kMostRunTime = std::chrono::seconds(150);

struct Counts {
    long calls = 0;
    long failed = 0;
    long longestMs = 0;
};

struct Phase {
    std::string name;
    std::vector<Counts> families;
    std::deque<int> lastResults;
    std::size_t logStart = 0; // Api.log's size when the phase began
    long queued = 0;
    long refused = 0;
    long longestQueueMs = 0;
};

std::mutex g_mutex;
std::vector<Phase> g_phases;
std::atomic<bool> g_done{false};

std::string apiLogPath()
{
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/') + 1) + "Api.log";
}

std::string readLog()
{
    std::ifstream in(apiLogPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long occurrences(const std::string& text, const std::string& of)
{
    long n = 0;
    for (std::size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + of.size()))
        ++n;
    return n;
}

// Queues the next value to one of the worker's registers every 20 ms. A
// refusal (the worker's link or the library's connected flag is down) is
// counted and the value skipped.
void queueWrites()
{
    for (unsigned k = 1; !g_done; ++k) {
        const auto start = Clock::now();
        const int queued = SetWord(kWorkerConnection, kWorkerRegister + static_cast<int>(k % kWorkerRegisters),
                                   static_cast<int>(k & 0xFFFF));
        const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (!g_phases.empty()) {
                Phase& phase = g_phases.back();
                ++(queued == 1 ? phase.queued : phase.refused);
                phase.longestQueueMs = std::max(phase.longestQueueMs, ms);
            }
        }
        std::this_thread::sleep_until(start + kQueueInterval);
    }
}

// After the run: one more write, queued as soon as the worker takes it, must
// reach the simulator (read back through the function-code connection).
bool finalWriteLands()
{
    constexpr std::uint16_t kFinal = 0xF1A1;
    constexpr std::chrono::seconds kBound{15};
    constexpr std::chrono::milliseconds kPause{50};
    const auto end = Clock::now() + kBound;
    const bool queued = testsupport::waitUntil(
        kBound, [] { return SetWord(kWorkerConnection, kWorkerRegister, kFinal) == 1; }, kPause);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return queued &&
           testsupport::waitUntil(
               left,
               [] {
                   unsigned char answer[16] = {};
                   int received = 0;
                   return mbtcpfcn03(kFunctionCodeConnection, 1, kWorkerRegister, 1, answer, &received) == 1 &&
                          (answer[9] << 8 | answer[10]) == kFinal;
               },
               kPause);
}

const char* const kFamilies[] = {"fc read", "fc write", "merrow read", "merrow write"};

int callFamily(int family, unsigned counter)
{
    unsigned char answer[512];
    int received = 0;
    // Room for the ten registers the read family asks for.
    unsigned short words[10] = {static_cast<unsigned short>(counter), 1, 2, 3};
    switch (family) {
    case 0: return mbtcpfcn03(kFunctionCodeConnection, 1, 100, 10, answer, &received);
    case 1: return mbtcpfcn16(kFunctionCodeConnection, 1, 200, 4, words, answer, &received);
    case 2: return Vorn_Read_Soft_Elem(40, 100, 10, words, kMerrowConnection) ? 1 : 0;
    default: return Vorn_Write_Soft_Elem(40, 300, 4, words, kMerrowConnection) ? 1 : 0;
    }
}

void readCommands()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "end")
            break;
        if (line.rfind("phase ", 0) == 0) {
            const std::size_t logStart = readLog().size();
            std::lock_guard<std::mutex> lock(g_mutex);
            g_phases.push_back({line.substr(6), std::vector<Counts>(4), {}, logStart});
            std::printf("phase %s begins\n", g_phases.back().name.c_str());
            std::fflush(stdout);
        }
    }
    g_done = true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: net_driver ADDRESS PORT < commands\n");
        return 2;
    }
    const std::uint32_t ip = inet_addr(argv[1]);
    const int port = std::atoi(argv[2]);
    mbtcpSetDelay(kFunctionCodeConnection, kReceiveDelaySetting);
    mbtcpSetDelay(kMerrowConnection, kReceiveDelaySetting);
    // The worker's five receive calls wait 20 ms each as well.
    mbtcpSetDelay(kWorkerConnection + VANTOR_WORKER_ROW_OFFSET, kReceiveDelaySetting);
    if (mbtcpConnect(kFunctionCodeConnection, port, ip) != 1 ||
        Init_ETH(static_cast<int>(ip), kMerrowConnection, port) != 1 ||
        StartApiExProcess(kWorkerConnection, port, static_cast<int>(ip), 0) != 1) {
        std::fprintf(stderr, "net_driver: no connection to %s:%d\n", argv[1], port);
        return 2;
    }
    std::thread commands(readCommands);
    commands.detach(); // blocked on input at the end; the process ends with it
    std::thread writer(queueWrites);

    const auto end = Clock::now() + kMostRunTime;
    bool outlasted = false;
    for (unsigned counter = 0; !g_done && Clock::now() < end; ++counter) {
        const int family = static_cast<int>(counter % 4);
        const auto start = Clock::now();
        const int result = callFamily(family, counter);
        const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        outlasted = outlasted || ms > kCallBoundMs;
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_phases.empty())
            continue;
        Phase& phase = g_phases.back();
        Counts& counts = phase.families[static_cast<std::size_t>(family)];
        ++counts.calls;
        counts.failed += result == 1 ? 0 : 1;
        counts.longestMs = std::max(counts.longestMs, ms);
        phase.lastResults.push_back(result);
        if (phase.lastResults.size() > kRecoveredCalls)
            phase.lastResults.pop_front();
    }

    writer.join();
    const bool landed = finalWriteLands();
    const std::string log = readLog();
    std::lock_guard<std::mutex> lock(g_mutex);
    bool queueWaited = false;
    for (std::size_t p = 0; p < g_phases.size(); ++p) {
        const Phase& phase = g_phases[p];
        for (std::size_t f = 0; f < 4; ++f)
            std::printf("%-10s %-13s calls %5ld  failed %4ld  longest %5ld ms\n", phase.name.c_str(), kFamilies[f],
                        phase.families[f].calls, phase.families[f].failed, phase.families[f].longestMs);
        const std::size_t from = std::min(phase.logStart, log.size());
        const std::size_t to = p + 1 < g_phases.size() ? std::min(g_phases[p + 1].logStart, log.size()) : log.size();
        const std::string part = log.substr(from, to - from);
        std::printf(
            "%-10s %-13s writes queued %5ld  refused %4ld  longest SetWord %ld ms; connect passes %ld, "
            "failed write attempts %ld, dropped write requests %ld\n",
            phase.name.c_str(), "worker", phase.queued, phase.refused, phase.longestQueueMs,
            occurrences(part, "连接从站失败"), occurrences(part, "次写失败"), occurrences(part, "写命令丢弃"));
        queueWaited = queueWaited || phase.longestQueueMs > kQueueBoundMs;
    }
    const bool recovered = !g_phases.empty() && g_phases.back().lastResults.size() == kRecoveredCalls &&
                           std::all_of(g_phases.back().lastResults.begin(), g_phases.back().lastResults.end(),
                                       [](int r) { return r == 1; });
    std::printf("bound per call %ld ms: %s; last %zu calls of the last phase: %s\n", kCallBoundMs,
                outlasted ? "OUTLASTED" : "kept", kRecoveredCalls, recovered ? "all succeeded" : "NOT ALL SUCCEEDED");
    std::printf("queueing bound %ld ms: %s; a write queued after the run: %s\n", kQueueBoundMs,
                queueWaited ? "OUTLASTED" : "kept", landed ? "reached the simulator" : "DID NOT REACH THE SIMULATOR");
    std::fflush(stdout);
    mbtcpClose(kFunctionCodeConnection);
    Exit_ETH(kMerrowConnection);
    std::_Exit(outlasted || !recovered || queueWaited || !landed ? 1 : 0);
}

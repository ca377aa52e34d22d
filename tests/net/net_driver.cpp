// Drives the calls of the lossy-network test: function-code reads and writes
// on one connection, Merrow reads and writes on another, back to back, until
// told to stop. Standard input names the phases ("phase NAME", then "end");
// for each phase the driver prints, per call family, the calls made, the
// calls failed and the longest call. Exit status 1 when a call outlasted its
// bound or the last calls of the last phase did not all succeed.

#include "merrow/merrow.h"
#include "vantor/vantor.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFunctionCodeConnection = 1;
constexpr int kMerrowConnection = 2;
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
};

std::mutex g_mutex;
std::vector<Phase> g_phases;
std::atomic<bool> g_done{false};

const char* const kFamilies[] = {"fc read", "fc write", "merrow read", "merrow write"};

int callFamily(int family, unsigned counter)
{
    unsigned char answer[512];
    int received = 0;
    // Room for the ten registers the read family asks for.
    unsigned short words[10] = {static_cast<unsigned short>(counter), 1, 2, 3};
    switch (family) {
    case 0:
        return mbtcpfcn03(kFunctionCodeConnection, 1, 100, 10, answer, &received);
    case 1:
        return mbtcpfcn16(kFunctionCodeConnection, 1, 200, 4, words, answer, &received);
    case 2:
        return Vorn_Read_Soft_Elem(40, 100, 10, words, kMerrowConnection) ? 1 : 0;
    default:
        return Vorn_Write_Soft_Elem(40, 300, 4, words, kMerrowConnection) ? 1 : 0;
    }
}

void readCommands()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "end")
            break;
        if (line.rfind("phase ", 0) == 0) {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_phases.push_back({line.substr(6), std::vector<Counts>(4), {}});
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
    if (mbtcpConnect(kFunctionCodeConnection, port, ip) != 1 ||
        Init_ETH(static_cast<int>(ip), kMerrowConnection, port) != 1) {
        std::fprintf(stderr, "net_driver: no connection to %s:%d\n", argv[1], port);
        return 2;
    }
    std::thread commands(readCommands);
    commands.detach(); // blocked on input at the end; the process ends with it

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

    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Phase& phase : g_phases) {
        for (std::size_t f = 0; f < 4; ++f)
            std::printf("%-10s %-13s calls %5ld  failed %4ld  longest %5ld ms\n", phase.name.c_str(), kFamilies[f],
                        phase.families[f].calls, phase.families[f].failed, phase.families[f].longestMs);
    }
    const bool recovered = !g_phases.empty() && g_phases.back().lastResults.size() == kRecoveredCalls &&
                           std::all_of(g_phases.back().lastResults.begin(), g_phases.back().lastResults.end(),
                                       [](int r) { return r == 1; });
    std::printf("bound per call %ld ms: %s; last %zu calls of the last phase: %s\n", kCallBoundMs,
                outlasted ? "OUTLASTED" : "kept", kRecoveredCalls, recovered ? "all succeeded" : "NOT ALL SUCCEEDED");
    std::fflush(stdout);
    mbtcpClose(kFunctionCodeConnection);
    Exit_ETH(kMerrowConnection);
    std::_Exit(outlasted || !recovered ? 1 : 0);
}
